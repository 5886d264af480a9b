#!/usr/bin/env python3
"""The layering check on small source trees made here: it passes a tree that keeps to its links and
names each include, link or folder that breaks them.

Usage: layering_test.py CHECKER
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CHECKER = None

# engine <- core <- sound, and charts on core beside sound.
GRAPH = """\
# library folder links...
chipfall_engine engine
chipfall_core core chipfall_engine
chipfall_charts charts chipfall_core
chipfall_sound sound chipfall_core
"""

GOOD_TREE = {
    "engine/Log.h": "#pragma once\n#include <string>\n",
    "engine/audio/Mixer.h": '#pragma once\n#include "engine/Log.h"\n',
    "engine/audio/Mixer.cpp": '#include "Mixer.h"\n',
    "engine/Runtime.cpp": '#include "audio/Mixer.h"\n',  # beside the file, in its own folder
    "core/Common.h": '#pragma once\n#include "engine/Log.h"\n',
    "charts/CChip.h": '#pragma once\n#include "core/Common.h"\n',
    # Through core's link; a system header that shares a folder's name is not ours.
    "sound/Front.cpp": '#include "engine/audio/Mixer.h"\n#include <net/if.h>\n#include "core/Common.h"\n',
    "net/.keep": "",
}


class LayeringCheck(unittest.TestCase):
    def run_checker(self, files, graph=GRAPH):
        with tempfile.TemporaryDirectory() as root:
            src = Path(root) / "src"
            for name, text in files.items():
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            (Path(root) / "graph.txt").write_text(graph)
            result = subprocess.run([sys.executable, CHECKER, str(Path(root) / "graph.txt"), str(src)],
                                    capture_output=True, text=True)
            return result.returncode, result.stdout + result.stderr

    def test_a_tree_that_keeps_to_its_links_passes(self):
        code, output = self.run_checker(GOOD_TREE)
        self.assertEqual(code, 0, output)
        self.assertIn("7 files of 4 folders", output)

    def test_each_break_is_named(self):
        cases = [
            ("a folder it does not link", {"sound/Voice.cpp": '#include "charts/CChip.h"\n'},
             GRAPH, ['src/sound/Voice.cpp:1: includes "charts/CChip.h" but chipfall_sound does not link '
                     "chipfall_charts"]),
            ("a folder above it", {"core/AppManager.h": '#pragma once\n\n#include "sound/Front.h"\n',
                                   "sound/Front.h": "#pragma once\n"},
             GRAPH, ['src/core/AppManager.h:3: includes "sound/Front.h" of chipfall_sound, a folder above '
                     "chipfall_core"]),
            ("the engine including a system folder",
             {"engine/audio/Voice.cpp": '#include "core/Common.h"\n'},
             GRAPH, ['src/engine/audio/Voice.cpp:1: includes "core/Common.h" of chipfall_core, a folder '
                     "above chipfall_engine"]),
            ("the engine linking a system folder", {},
             GRAPH.replace("chipfall_engine engine\n", "chipfall_engine engine chipfall_charts\n"),
             ["chipfall_engine links chipfall_charts: src/engine depends on no other folder",
              "the folder links form a cycle"]),
            ("links that go round", {},
             GRAPH.replace("core chipfall_engine", "core chipfall_engine chipfall_sound"),
             ["the folder links form a cycle: chipfall_core -> chipfall_sound -> chipfall_core"]),
            ("a link to something that is no folder library", {},
             GRAPH.replace("sound chipfall_core", "sound chipfall_core chipfall_synth"),
             ["chipfall_sound links chipfall_synth, which is not a folder library"]),
            ("a folder without a library", {"piano/Keys.cpp": '#include "core/Common.h"\n'},
             GRAPH, ["src/piano has sources but no chipfall_library"]),
            ("a path that climbs out", {"sound/Voice.cpp": '#  include "../charts/CChip.h"\n'},
             GRAPH, ['src/sound/Voice.cpp:1: includes "../charts/CChip.h"; name headers from src/']),
            ("angle brackets around a folder's header", {"charts/Lane.h": "#include <sound/Front.cpp>\n"},
             GRAPH, ['src/charts/Lane.h:1: includes "sound/Front.cpp" but chipfall_charts does not link']),
        ]
        for why, extra, graph, expected in cases:
            with self.subTest(why):
                code, output = self.run_checker({**GOOD_TREE, **extra}, graph)
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)
                self.assertIn("problem(s)", output)


# The sound folder in rooms: voices and effects serve the front at the top, effects use voices.
ROOMS = GRAPH + """\
room sound sound/voices sound/effects
room sound/voices
room sound/effects sound/voices
"""

ROOM_TREE = {
    **GOOD_TREE,
    "sound/voices/Voice.h": '#pragma once\n#include "core/Common.h"\n',
    "sound/effects/Echo.cpp": '#include "sound/voices/Voice.h"\n',
    "sound/Mixer.cpp": '#include "sound/effects/Echo.h"\n#include "voices/Voice.h"\n',
    "sound/effects/Echo.h": "#pragma once\n",
}


class RoomsCheck(unittest.TestCase):
    run_checker = LayeringCheck.run_checker

    def test_rooms_that_keep_to_their_lists_pass(self):
        code, output = self.run_checker(ROOM_TREE, ROOMS)
        self.assertEqual(code, 0, output)
        self.assertIn("3 rooms only what they list", output)

    def test_each_break_of_a_room_is_named(self):
        cases = [
            ("a room it does not list", {"sound/voices/Pool.cpp": '#include "sound/effects/Echo.h"\n'},
             ['src/sound/voices/Pool.cpp:1: includes "sound/effects/Echo.h" of room sound/effects, which '
              "room sound/voices does not list"]),
            ("a room including its library's top", {"sound/voices/Pool.cpp": '#include "sound/Front.cpp"\n'},
             ['includes "sound/Front.cpp" of room sound, which room sound/voices does not list']),
            ("a sub-folder that is no room", {"sound/extra/Tape.cpp": '#include "core/Common.h"\n'},
             ["src/sound/extra has sources but is no room of chipfall_sound"]),
        ]
        for why, extra, expected in cases:
            with self.subTest(why):
                code, output = self.run_checker({**ROOM_TREE, **extra}, ROOMS)
                self.assertEqual(code, 1, output)
                for text in expected:
                    self.assertIn(text, output)

    def test_a_room_list_naming_no_room_is_named(self):
        code, output = self.run_checker(ROOM_TREE, ROOMS + "room sound/voices sound/synth\n")
        self.assertEqual(code, 1, output)
        self.assertIn("room sound/voices lists sound/synth, which is no room of chipfall_sound", output)


if __name__ == "__main__":
    CHECKER = sys.argv.pop(1)
    unittest.main()
