// The definition records of a chart: sounds, pictures, movies and tempos. The DTX reader fills them,
// the song file takes them over, the sound front and the play logic read them.
#pragma once

#include <string>
#include <utility>

namespace Kessaro {

// A sound. strFileName is kept as the chart writes it, relative to the chart's folder.
class CWAVBase {
public:
    CWAVBase() = default;
    CWAVBase(int inner, int zz, int position, int volume, std::string fileName, std::string comment)
        : nNumber_Internal(inner),
          nNumber(zz),
          nPosition(position),
          nVolume(volume),
          strFileName(std::move(fileName)),
          strComment(std::move(comment)) {}

    int nNumber_Internal = 0;  // key in the chart's sound table
    int nNumber = 0;           // the chart's two-character number
    int nPosition = 0;         // pan: -100 left, 0 centre, 100 right
    int nVolume = 100;         // 0 to 100
    std::string strFileName;
    std::string strComment;
    bool bIsDrumsSound = false;
    bool bIsBGMSound = false;
};

// A picture.
class CBMPbase {
public:
    CBMPbase() = default;
    CBMPbase(int number, std::string filename, std::string comment, bool penetrateBlack)
        : nNumber(number),
          strComment(std::move(comment)),
          strFileName(std::move(filename)),
          bPenetrateBlack(penetrateBlack) {}

    bool bUse = false;
    int nNumber = 0;
    std::string strComment;
    std::string strFileName;
    bool bPenetrateBlack = true;
};

// A movie.
class CAVIBase {
public:
    CAVIBase() = default;
    CAVIBase(int number, std::string filename, std::string comment, double playSpeed)
        : nNumber(number),
          strComment(std::move(comment)),
          strFileName(std::move(filename)),
          dbPlaySpeed(playSpeed) {}

    int nNumber = 0;
    std::string strComment;
    std::string strFileName;
    double dbPlaySpeed = 1.0;
};

// A tempo. nNumber is 0 for the header tempo.
class CBPM {
public:
    double dbBPM = 120.0;
    int nNumber_Internal = 0;  // key in the chart's tempo table
    int nNumber = 0;
};

}  // namespace Kessaro
