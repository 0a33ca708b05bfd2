# Orca with its speech written to a file (orca_logged.py), over a speech-dispatcher that makes
# no sound. Sourced by the Orca test and the Orca benchmark; needs fail, XDG_RUNTIME_DIR (the
# speech socket goes there) and a session bus of the caller's own (on_display.sh). Both are
# ended by the PIDs they were started with.
speech_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
speechd=
orca=
stop_speech() {
    local pid
    for pid in $orca $speechd; do
        kill "$pid" 2>/dev/null
        # Both end on SIGTERM; one that hangs on the way is killed.
        for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -KILL "$pid" 2>/dev/null
        { wait "$pid"; } 2>/dev/null
    done
    orca= speechd=
    return 0
}

# A speech-dispatcher with a configuration and a sound device of its own (libao's null driver)
# whose only output module says nothing.
# Sets spoken, the file Orca's speech goes to. usage: start_speech DIR [COMMAND_PREFIX...]
start_speech() {
    local dir=$1
    shift
    spoken=$dir/spoken.txt
    : >"$spoken"
    mkdir -p "$dir/speech/modules" "$dir/speech-log" "$dir/speech-home"
    cat >"$dir/speech/speechd.conf" <<EOF
LogLevel 2
LogDir "$dir/speech-log"
AudioOutputMethod "libao"
DefaultModule silent
AddModule "silent" "sd_generic" "silent.conf"
DefaultLanguage "en"
EOF
    cat >"$dir/speech/modules/silent.conf" <<EOF
GenericExecuteSynth "true"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "x"
EOF
    echo default_driver=null >"$dir/speech-home/.libao"
    HOME=$dir/speech-home "$@" speech-dispatcher -s -C "$dir/speech" -t 0 >"$dir/speechd.log" 2>&1 &
    speechd=$!
    for _ in $(seq 400); do
        [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ] && return 0
        kill -0 "$speechd" 2>/dev/null || break
        sleep 0.05
    done
    fail "speech-dispatcher did not start: $(tail -n 5 "$dir/speechd.log" "$dir"/speech-log/*.log)"
}

now() { date +%s.%N; }
lines() { wc -l <"$spoken"; }

# Waits up to SECONDS for a line spoken after line MARK that matches the pattern; prints
# "SECONDS_AFTER_T0 TEXT" for it. usage: heard MARK T0 PATTERN SECONDS
heard() {
    local deadline line
    deadline=$(awk -v t="$(now)" -v s="$4" 'BEGIN{printf "%.3f", t + s}')
    while awk -v t="$(now)" -v d="$deadline" 'BEGIN{exit !(t < d)}'; do
        line=$(tail -n +"$(($1 + 1))" "$spoken" | grep -m 1 -- "$3") || true
        if [ -n "$line" ]; then
            awk -v t0="$2" '{t = $1; $1 = ""; printf "%.2f%s\n", t - t0, $0}' <<<"$line"
            return 0
        fi
        sleep 0.05
    done
    return 1
}

# Orca with preferences of its own under DIR, once it has said it is on.
# usage: start_orca DIR [COMMAND_PREFIX...]
start_orca() {
    local dir=$1
    shift
    mkdir -p "$dir/orca"
    "$@" /usr/bin/python3 "$speech_here/orca_logged.py" "$dir/orca" "$spoken" >"$dir/orca.log" 2>&1 &
    orca=$!
    heard 0 "$(now)" 'Screen reader on' 60 >/dev/null ||
        fail "Orca did not start: $(tail -n 5 "$dir/orca.log")"
}
