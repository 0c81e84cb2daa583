#!/bin/sh
# Starts the link watcher for the pendant at address $1 and returns once it runs.
PY=${QX90_PYTHON:-python}
exec "$PY" "${QX90_ROOT}/opt/qx90/tools/socket_checker.py" "$1"
