#!/usr/bin/python3
# Orca with preferences of its own, writing every utterance to a file the moment Orca hands it
# to speech-dispatcher: one line each, the time in seconds and the text.
# It is started here rather than through the orca command, which looks for other Orcas of the
# same user by process name and refuses to start beside one (or, with --replace, kills it):
# this one runs as python3, so it neither sees nor is seen by a user's own screen reader.
# usage: orca_logged.py PREFS_DIR SPOKEN_FILE   (PREFS_DIR unused by Orca 51)
import html
import os
import re
import signal
import sys
import time

import speechd
from gi.repository import GLib

prefs, spoken = sys.argv[1], sys.argv[2]
sys.argv[1:] = []
log = open(spoken, "a", buffering=1, encoding="utf-8")


def logged(method, kind):
    def hand_over(self, text, *args, **kwargs):
        said = html.unescape(re.sub(r"<[^>]*>", "", str(text))).replace("\n", " ")
        log.write("%.6f %s%s\n" % (time.time(), kind, said))
        return method(self, text, *args, **kwargs)
    return hand_over


# The speech client every Orca release uses; key names and characters are marked as such.
speechd.SSIPClient.speak = logged(speechd.SSIPClient.speak, "")
speechd.SSIPClient.char = logged(speechd.SSIPClient.char, "char:")
speechd.SSIPClient.key = logged(speechd.SSIPClient.key, "key:")

# What the orca command does before Orca's main loop, in the order it imports Orca's modules:
# Orca 48 (Debian 13) has a settings manager of its own module, Orca 43 (Debian 12) reaches it
# through orca.getSettingsManager(). Orca 51 (sid) has no settings module but GSettings, here
# in memory only: its defaults, as from an empty preferences directory, and nothing written.
from orca import debug, messages  # noqa: E402,F401
try:
    from orca import settings  # noqa: F401
except ImportError:
    os.environ["GSETTINGS_BACKEND"] = "memory"
    from orca import debugging_tools_manager, extension_loader, gsettings_registry  # noqa: F401
    from orca import screen_reader_manager, speech_manager  # noqa: F401
else:
    try:
        from orca import debugging_tools_manager, script_manager  # noqa: F401
    except ImportError:
        from orca import orca as orca_module
        manager = orca_module.getSettingsManager()
        manager.activate(prefs, {})
        sys.path.insert(0, manager.getPrefsDir())
    else:
        from orca import settings_manager
        manager = settings_manager.get_manager()
        manager.activate(prefs, {})
        sys.path.insert(0, manager.get_prefs_dir())

from orca import orca  # noqa: E402 (after the settings, as the orca command imports it)


# Orca's own handler for SIGTERM runs only once its main loop next calls into Python, which an
# idle session may never do. This one runs from the loop itself and ends Orca at once; it is
# set from the loop, after Orca has set its own.
def terminate():
    log.close()
    os._exit(0)


def on_sigterm():
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, terminate)
    return False  # once


GLib.idle_add(on_sigterm)

sys.exit(orca.main())
