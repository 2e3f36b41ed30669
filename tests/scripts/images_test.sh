#!/usr/bin/env bash
# The images in the repository are what the images script draws today: drawn afresh into a
# temporary folder, every PNG and SVG must match the committed file byte for byte.
#   images_test.sh PATH/TO/resources/images
set -uo pipefail
images=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$images/draw_images.py" "$work" || exit 1
failures=0
list() { (cd "$1" && find . \( -name '*.png' -o -name '*.svg' \) | sort); }
# The same set of images both ways: none missing, none left over from an older script.
diff -u <(list "$images") <(list "$work") || { echo "FAIL: the script draws other images than are committed"; failures=1; }
for file in $(list "$work"); do
    cmp -s "$work/$file" "$images/$file" ||
        { echo "FAIL: $file differs from what the script draws (run the script and commit)"; failures=1; }
done
[ -n "$(list "$work")" ] || { echo "FAIL: the script drew nothing"; failures=1; }
((failures == 0)) && echo "every committed image is what the script draws"
exit $failures
