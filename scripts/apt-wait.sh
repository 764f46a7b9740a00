# Sourced by the set-up scripts. aptGetWaiting runs `apt-get "$@"` (through
# $SUDO when set) and, while another apt holds one of the locks it needs,
# waits for it, up to TOLMER_APT_WAIT seconds (default 600) in all, then
# fails naming the lock and its holder.
#
# apt-get waits by itself only for dpkg's lock (DPkg::Lock::Timeout); the
# lock of the package lists (/var/lib/apt/lists/lock, held by another
# `apt-get update`) and that of the download cache make it fail at once with
# "Could not get lock ...". Such a run has changed nothing, so it is run
# again once the other apt may be done.
aptGetWaiting() {
    local limit="${TOLMER_APT_WAIT:-600}" start=$SECONDS errors status waited=0 left
    errors=$(mktemp)
    while :; do
        left=$((limit - (SECONDS - start)))
        [ "$left" -lt 0 ] && left=0
        status=0
        ${SUDO:-} apt-get -o DPkg::Lock::Timeout="$left" "$@" 2>"$errors" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q -e 'Could not get lock' -e 'Unable to lock' "$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ $((SECONDS - start)) -ge "$limit" ]; then
            echo "apt-get $1: another apt still holds its lock after $limit s:" >&2
            grep -e 'Could not get lock' -e 'Unable to lock' "$errors" | head -n 1 >&2
            rm -f "$errors"
            return "$status"
        fi
        if [ "$waited" -eq 0 ]; then
            echo "apt-get $1: waiting for another apt (up to $limit s): $(grep -m 1 -e 'Could not get lock' -e 'Unable to lock' "$errors")" >&2
            waited=1
        fi
        sleep 2
    done
}
