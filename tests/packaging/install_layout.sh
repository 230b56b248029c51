#!/usr/bin/env bash
# Installs the build into a prefix whose name needs quoting and checks what a desktop
# reads of it with the desktop's own validators. Usage: install_layout.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/pre fix 100%/usr"
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/quillary bin/quillary-cli share/quillary/Flowchart.qyt share/quillary/help/index.html \
         share/applications/quillary.desktop share/mime/packages/quillary.xml \
         share/thumbnailers/quillary.thumbnailer share/metainfo/com.oxvane.Quillary.metainfo.xml \
         share/icons/hicolor/scalable/apps/quillary.svg share/icons/hicolor/48x48/apps/quillary.png \
         share/icons/hicolor/256x256/apps/quillary.png \
         share/icons/hicolor/scalable/mimetypes/application-x-quillary-diagram.svg \
         share/icons/hicolor/32x32/mimetypes/application-x-quillary-palette.png; do
    [ -s "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/quillary.desktop"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/com.oxvane.Quillary.metainfo.xml" >/dev/null
grep -qxF "Exec=\"$work/pre fix 100%%/usr/bin/quillary\" %f" "$prefix/share/applications/quillary.desktop"
grep -qxF "Exec=\"$work/pre fix 100%%/usr/bin/quillary-cli\" thumbnail %i %o %s" \
    "$prefix/share/thumbnailers/quillary.thumbnailer"

# The system package of MIME types is read by the database builder and names both types.
mkdir -p "$work/mime/packages"
cp "$prefix/share/mime/packages/quillary.xml" "$work/mime/packages/"
update-mime-database "$work/mime"
grep -q "application/x-quillary-diagram:\*\.qyd" "$work/mime/globs2"
grep -q "application/x-quillary-palette:\*\.qyt" "$work/mime/globs2"
echo "installed layout valid"
