# Orca with speech captured: speech-dispatcher's only output module writes what would be
# spoken to a file, one line per utterance with the time it was spoken. Sourced by the Orca
# test and the Orca benchmark; needs fail and XDG_RUNTIME_DIR (the speech socket goes there).
speechd=
orca=
stop_speech() {
    [ -n "$orca" ] && kill "$orca" 2>/dev/null
    [ -n "$speechd" ] && kill "$speechd" 2>/dev/null
    [ -n "$orca" ] && wait "$orca" 2>/dev/null
    [ -n "$speechd" ] && wait "$speechd" 2>/dev/null
    orca= speechd=
    return 0
}

# A speech-dispatcher with a configuration and a sound device of its own (libao's null
# driver: the capture module makes no sound). Sets spoken, the file.
# usage: start_speech DIR [COMMAND_PREFIX...]
start_speech() {
    local dir=$1
    shift
    spoken=$dir/spoken.txt
    : >"$spoken"
    mkdir -p "$dir/speech/modules" "$dir/home" "$dir/speech-log"
    cat >"$dir/speech/speechd.conf" <<EOF
LogLevel 2
LogDir "$dir/speech-log"
AudioOutputMethod "libao"
DefaultModule capture
AddModule "capture" "sd_generic" "capture.conf"
DefaultLanguage "en"
EOF
    cat >"$dir/speech/modules/capture.conf" <<EOF
GenericExecuteSynth "printf '%s %s\\\\n' \\"\$(date +%s.%N)\\" \\'\$DATA\\' >> $spoken"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "x"
EOF
    echo default_driver=null >"$dir/home/.libao"
    HOME=$dir/home "$@" speech-dispatcher -s -C "$dir/speech" -t 0 >"$dir/speechd.log" 2>&1 &
    speechd=$!
    for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ] && return 0
        sleep 0.05
    done
    fail "speech-dispatcher did not start"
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

# Orca with preferences of its own, once it has said it is on.
# usage: start_orca DIR [COMMAND_PREFIX...]
start_orca() {
    local dir=$1
    shift
    "$@" orca --replace -u "$dir/orca" >"$dir/orca.log" 2>&1 &
    orca=$!
    heard 0 "$(now)" 'Screen reader on' 30 >/dev/null ||
        fail "Orca did not start: $(tail -n 5 "$dir/orca.log")"
}
