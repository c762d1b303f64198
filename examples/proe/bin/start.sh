#!/bin/sh
# Starts the CAD stand-in xtop.exe with the arguments this script was given
# (-g:no_graphics -i:rpc_input for a kit session, or a trail file), in the
# current directory. xtop.exe is taken from $KT_BIN_DIR, else from the build
# directory of this checkout.
# The kit's message executable lies where a caller derives it from this
# script's path: ../../i486_nt/obj/pro_comm_msg.exe.
here=$(cd "$(dirname "$0")" && pwd)
exec "${KT_BIN_DIR:-$here/../../../build/bin}/xtop.exe" "$@"
