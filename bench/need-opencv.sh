# Sourced by the benchmark scripts that compare with OpenCV: installs its
# Python binding (Debian python3-opencv) when /usr/bin/python3 lacks it.
# Never part of the set-up or of CI.
if ! /usr/bin/python3 -c "import cv2" 2>/dev/null; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends python3-opencv >/dev/null
fi
