# Sourced by the benchmark scripts that compare with ImageMagick's HDRI
# build: sets `convert` to it, installing Debian imagemagick-6.q16hdri when
# it is missing (never part of the set-up or of CI). Then
# `imagemagick_policy FOLDER` writes resource limits for large images there
# (the distribution's policy refuses images of these sizes) and points
# ImageMagick at them.
convert=/usr/bin/convert-im6.q16hdri
if [ ! -x "$convert" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y --no-install-recommends imagemagick-6.q16hdri >/dev/null ||
    { $sudo apt-get update >/dev/null && $sudo apt-get install -y --no-install-recommends imagemagick-6.q16hdri >/dev/null; }
fi

imagemagick_policy() {
  mkdir -p "$1"
  cat >"$1/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="disk" value="32GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
  <policy domain="resource" name="width" value="64KP"/>
  <policy domain="resource" name="height" value="64KP"/>
</policymap>
POLICY
  export MAGICK_CONFIGURE_PATH="$1"
}
