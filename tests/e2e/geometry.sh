# Where the Stop button is, in the window's client coordinates: the layout's twips (1/15 of a
# pixel at scale 1) times the window's scale. Sourced by the benchmark.
# usage: stop_button_point CLIENT_WIDTH; sets bx and by
stop_button_point() {
    local scale
    scale=$(awk -v w="$1" 'BEGIN{print w/266}')
    bx=$(awk -v s="$scale" 'BEGIN{printf "%d", (1200 + 1455/2)*s/15}')
    by=$(awk -v s="$scale" 'BEGIN{printf "%d", (2160 + 495/2)*s/15}')
}
