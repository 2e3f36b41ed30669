#!/usr/bin/env bash
# The Windows zip holds one folder, named as the zip, with exactly the staged files, byte for
# byte: the programs, the help documents and the licence.
#   zip_test.sh ZIP STAGED_FOLDER
set -uo pipefail
zip=$1 stage=$2
python3 - "$zip" "$stage" <<'PY'
import os, sys, zipfile
zip_path, stage = sys.argv[1], sys.argv[2]
folder = os.path.basename(stage)
failures = 0
def fail(text):
    global failures
    print("FAIL:", text)
    failures += 1
staged = sorted(os.listdir(stage))
for name in ("kerbolo-cli.exe", "ReadmeEN.htm", "ReadmeCN.htm", "LICENSE.txt"):
    if name not in staged:
        fail("%s is not staged" % name)
with zipfile.ZipFile(zip_path) as archive:
    if archive.testzip() is not None:
        fail("a damaged member: %s" % archive.testzip())
    files = sorted(n for n in archive.namelist() if not n.endswith("/"))
    expected = sorted("%s/%s" % (folder, name) for name in staged)
    if files != expected:
        fail("the zip holds %s, not %s" % (files, expected))
    for name in staged:
        member = "%s/%s" % (folder, name)
        if member in files:
            with open(os.path.join(stage, name), "rb") as f:
                if archive.read(member) != f.read():
                    fail("%s differs from the staged file" % member)
if failures == 0:
    print("the zip holds the %d staged files in %s/" % (len(staged), folder))
sys.exit(1 if failures else 0)
PY
