// Recording fakes.
#include "support/RecordingServices.h"

#include <algorithm>

namespace testsupport {

// Searches the shared call trace and carries out the fakes' larger calls. Such a call first adds
// its name to the trace, then keeps its arguments or sets a flag, so a test can check both the
// order across the fakes and the details of one call. RecordingServices installs the fakes when
// built and resets the services when destroyed.
bool CallTrace::Has(const std::string& name) const { return IndexOf(name) >= 0; }

int CallTrace::Count(const std::string& name) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}

int CallTrace::IndexOf(const std::string& name) const {
    auto it = std::find(calls.begin(), calls.end(), name);
    return it == calls.end() ? -1 : static_cast<int>(it - calls.begin());
}

void RecordingScreens::MessageBoxShow(const std::string& title, const std::string& des, MessageBoxType type,
                                      std::function<void()> confirm, std::function<void()> cancel,
                                      int fontSize) {
    m_Trace.Add("MessageBox.Show");
    // Nothing is run here: the callbacks wait in the entry until the test calls one.
    dialogs.push_back({title, des, type, std::move(confirm), std::move(cancel), fontSize});
}

void RecordingScreens::RightTipsInsertMsg(const std::string& title, const std::string& content,
                                          float delayHide, int msgType) {
    m_Trace.Add("RightTips.InsertMsg");
    tips.push_back({title, content, delayHide, msgType});
}

void RecordingScreens::DeviceChangeShow() {
    m_Trace.Add("DeviceChangeUI.Show");
    // By default this leaves the flag false, so the choice counts as closed as soon as it was
    // shown.
    deviceChangeActive = deviceChangeStaysOpen;
}

void RecordingOnline::FeedbackError(const std::string& err, const std::string& trace) {
    m_Trace.Add("Network.FeedbackError");
    feedback.emplace_back(err, trace);
}

void RecordingOnline::StatementShow() {
    m_Trace.Add("StatementUI.Show");
    statementActive = statementStaysOpen;
}

RecordingServices::RecordingServices() {
    AppServices::Install(&screens);
    AppServices::Install(&online);
    AppServices::Install(&hooks);
}

// The body runs before the members are destroyed, so the fakes still exist during the reset.
RecordingServices::~RecordingServices() { AppServices::ResetAll(); }

}  // namespace testsupport
