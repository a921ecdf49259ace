#!/usr/bin/python3
"""The web page in headless Chromium, held to ardane's own output.

Serves the built page from 127.0.0.1, drives Debian's chromium through its
chromedriver, and compares what the page shows and saves with what ardane
gives on the same files: the listing and every hash (list --json), the zip
of all files (extract), the map's states (info --json), a file-level and a
BPS patch applied (patch apply's NEW, byte for byte), a patch made for
another disk and a file that is no image (the CLI's message). It checks
that the page made no request beyond its own files, also opened from
file://, and keeps screenshots of the maps.

    page_test.py PAGE_DIR ARDANE SAMPLE_DIR ARTIFACTS_DIR [REAL_IMAGES_DIR]

Exit code 0 when every check passed, 1 otherwise; each check prints one line.
"""
import base64
import functools
import gzip
import hashlib
import http.server
import io
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PAGE_DIR, ARDANE, SAMPLE, ARTIFACTS = (pathlib.Path(p).resolve() for p in sys.argv[1:5])
# Real images kept beside the repository (../shared/testdata/real-images), where there are.
REAL = pathlib.Path(sys.argv[5]).resolve() if len(sys.argv) > 5 else None
ARTIFACTS.mkdir(parents=True, exist_ok=True)
SCRATCH = pathlib.Path(tempfile.mkdtemp(prefix="kitweb-"))
DOWNLOADS = SCRATCH / "downloads"
DOWNLOADS.mkdir()
failures = []
figures = {}


def check(what, ok, detail=""):
    print(("ok      " if ok else "FAILED  ") + what + (f": {detail}" if detail and not ok else ""))
    if not ok:
        failures.append(what)


def ardane(*args, ok=True):
    """ardane run in the scratch folder, so that the paths it prints are the page's names."""
    run = subprocess.run([str(ARDANE), *args], cwd=SCRATCH, capture_output=True)
    if ok and run.returncode != 0:
        raise RuntimeError(f"ardane {' '.join(args)}: {run.stderr.decode()}")
    return run


def cli_error(run):
    text = run.stderr.decode().rstrip("\n")
    prefix = "ardane: error: "
    return text[len(prefix):] if text.startswith(prefix) else text


# --- Fixtures, all from the sample and ardane ---------------------------------

for name in ["datadisks.d88", "datadisks-other.d88", "progdisk.d88", "progdisk.img", "OPENING.TXT"]:
    shutil.copy(SAMPLE / name, SCRATCH / name)


def damaged_image():
    """datadisks.d88 with sectors of its first disk spoiled as a worn disk spoils them."""
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    track = lambda t: struct.unpack_from("<I", b, 0x20 + 4 * t)[0]
    sector = lambda t, k: track(t) + k * (16 + 512)
    b[sector(3, 3) + 8] = 0xB0           # track 3, R=4: a damaged status
    b[sector(5, 0) + 7] = 0x10           # track 5, R=1: a deleted mark
    b[sector(7, 2) + 2] = 1              # track 7: R=1 twice, R=3 missing
    b[sector(9, 4) + 3] = 3              # track 9: R=5 of N=3, short
    (SCRATCH / "damaged.d88").write_bytes(bytes(b))


damaged_image()


def names_image():
    """datadisks.d88 with names of code page 932 in its first disk's directory: half-width kana,
    a kanji, the wave dash and a circled digit, whose mapping decoders differ on."""
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    directory = struct.unpack_from("<I", b, 0x20)[0] + 6 * (16 + 512) + 16
    b[directory + 8:directory + 12] = bytes([0xB6, 0xC5, 0x83, 0x41])
    b[directory + 16:directory + 20] = bytes([0x81, 0x60, 0x87, 0x40])
    b[directory + 32:directory + 36] = bytes([0x8A, 0xBF, 0x81, 0x7C])
    (SCRATCH / "names.d88").write_bytes(bytes(b))


names_image()


def bounded_image():
    """datadisks.d88 whose first disk's 256 entries each run from another sector to the disk's end:
    far more bytes than its disks hold, past the bound list hashes and extract writes."""
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    track = lambda t: struct.unpack_from("<I", b, 0x20 + 4 * t)[0]
    for k in range(256):
        # The directory's 2,048 bytes: logical sectors 6 to 9, track 0 R 7-9 and track 1 R 1.
        sector, at = divmod(6 * 512 + 8 * k, 512)
        t, r = divmod(sector, 9)
        place = track(t) + r * (16 + 512) + 16 + at
        b[place:place + 8] = f"{k:04d}".encode() + struct.pack("<HH", 10 + k, 1439)
    (SCRATCH / "bounded.d88").write_bytes(bytes(b))


bounded_image()


def shared_image():
    """datadisks.d88 whose 512 entries, on both disks, all name the whole of their disk's files."""
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    for disk in (0, struct.unpack_from("<I", b, 0x1C)[0]):
        track = lambda t: disk + struct.unpack_from("<I", b, disk + 0x20 + 4 * t)[0]
        for k in range(256):
            sector, at = divmod(6 * 512 + 8 * k, 512)
            t, r = divmod(sector, 9)
            place = track(t) + r * (16 + 512) + 16 + at
            b[place:place + 8] = f"{k:04d}".encode() + struct.pack("<HH", 10, 1439)
    (SCRATCH / "shared.d88").write_bytes(bytes(b))


shared_image()


def truncated_image():
    """datadisks.d88 cut short in its first disk's track 20: more anomalies of a kind than info shows."""
    (SCRATCH / "truncated.d88").write_bytes((SCRATCH / "datadisks.d88").read_bytes()[:100000])
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    struct.pack_into("<I", b, 0x1C, 0xFFFFFFF0)   # the first disk's size: 4 GiB
    (SCRATCH / "lyingsize.d88").write_bytes(bytes(b))
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    struct.pack_into("<I", b, 0x20, 0x7FFFFFF0)   # track 0's offset: far past the disk
    (SCRATCH / "lyingtrack.d88").write_bytes(bytes(b))


truncated_image()


def info_anomalies(name):
    """The anomalies info prints, a kind's line and then its own lines: [[KIND_LINE, LINE...]...]."""
    lines = ardane("info", name).stdout.decode().splitlines()
    kinds = []
    for line in lines[lines.index(next(l for l in lines if l.startswith("anomalies:"))) + 1:]:
        if line.startswith("    "):
            kinds[-1].append(line[4:])
        elif line.startswith("  "):
            kinds.append([line[2:]])
    return kinds


def page_anomalies():
    return driver.execute_script("""return Array.from(document.querySelectorAll('#anomalies .anomaly'), (k) =>
        [k.querySelector('.anomaly-kind').textContent, ...Array.from(k.querySelectorAll('li'), (li) => li.textContent)])""")


def edited_title_image():
    """datadisks.d88 with a byte of TITL (logical sector 10: track 1, R 2) changed."""
    b = bytearray((SCRATCH / "datadisks.d88").read_bytes())
    place = struct.unpack_from("<I", b, 0x20 + 4)[0] + 1 * (16 + 512) + 16
    b[place] ^= 0xFF
    (SCRATCH / "othertitle.d88").write_bytes(bytes(b))


edited_title_image()

# The sample's patch, as the worked example makes it: TITL edited in an
# extract folder, the patch made against the image its manifest names.
ardane("extract", "datadisks.d88", "disks")
(SCRATCH / "disks/disk00/TITL").write_bytes(b"TITLE SCREEN, TRANSLATED\n".ljust(512, b" "))
ardane("patch", "make", "disks", "-o", "english.ardp", "--title", "English title screen")
ardane("patch", "make", "datadisks.d88", "datadisks-other.d88", "--bps", "-o", "other.bps")
# A patch for another disk: the program disk's first file edited.
ardane("extract", "progdisk.d88", "prog")
alone = next(e for d in json.loads((SCRATCH / "prog/manifest.json").read_text())["disks"] for e in d["entries"]
             if not e["overlaps"] and e["readable"] > 0)
first = SCRATCH / "prog" / alone["file"]
first.write_bytes(bytes(reversed(first.read_bytes())))
ardane("patch", "make", "prog", "-o", "program.ardp")


# --- The server and the browser ---------------------------------------------------

served = []


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        served.append(self.path)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=str(PAGE_DIR)))
threading.Thread(target=server.serve_forever, daemon=True).start()
ORIGIN = f"http://127.0.0.1:{server.server_address[1]}"

options = webdriver.ChromeOptions()
options.binary_location = "/usr/bin/chromium"
for arg in ["--headless=new", "--disable-gpu", "--window-size=1200,1800", "--disable-background-networking",
            "--disable-component-update", "--no-first-run", "--disable-default-apps", "--disable-sync"]:
    options.add_argument(arg)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")
options.add_experimental_option("prefs", {"download.default_directory": str(DOWNLOADS),
                                          "download.prompt_for_download": False})
options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(DOWNLOADS)})
requested = []


def collect_requests():
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            requested.append(message["params"]["request"]["url"])


def load(url):
    driver.get(url)
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready === 'true'"))


def open_file(input_id, path):
    # What the last step left, cleared, so that the wait sees this step's.
    driver.execute_script("document.getElementById('status').dataset.ms = '';"
                          "document.getElementById('patch-report').textContent = '';"
                          "document.getElementById('error').hidden = true")
    driver.find_element(By.ID, input_id).send_keys(str(path))


def open_image(path):
    open_file("image-input", path)
    WebDriverWait(driver, 20).until(lambda d: d.execute_script(
        "return document.getElementById('status').dataset.ms !== '' || !document.getElementById('error').hidden"))


def open_patch(path):
    # The patch at `path` opened on the page's image; the report the page gives for it.
    open_file("patch-input", path)
    WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "patch-report").text != "")
    return driver.find_element(By.ID, "patch-report").get_attribute("textContent")


def download(button_id, name):
    target = DOWNLOADS / name
    if target.exists():
        target.unlink()
    driver.find_element(By.ID, button_id).click()
    deadline = time.time() + 20
    while time.time() < deadline:
        if target.exists() and not (DOWNLOADS / (name + ".crdownload")).exists():
            return target.read_bytes()
        time.sleep(0.05)
    raise RuntimeError(f"{name} was not downloaded")


def page_map():
    return driver.execute_script("return window.ardaneKitPage.map()")


def cli_map_lines(name):
    """The map of each disk as info prints it, a line per cylinder expanded."""
    info = json.loads(ardane("info", "--json", name).stdout)
    disks = []
    for disk in info["disks"]:
        lines = {}
        for line in disk["map"]:
            label, rest = line[:6].strip(), line[7:]
            first, _, last = label[1:].partition("-")
            for c in range(int(first), int(last or first) + 1):
                lines[c] = rest
        disks.append(lines)
    return disks


def page_map_lines(m):
    """The page's cells as the same lines: head 0's states, a space, head 1's (with + before the others)."""
    disks = []
    for disk in m["disks"]:
        tracks = {t["index"]: t for t in disk["tracks"]}
        last = max(list(tracks) + [(disk["expectedTracks"] - 1) if disk["slots"] else -1])
        lines = {}
        for c in range(last // 2 + 1):
            heads = []
            for h in range(2):
                t = tracks.get(2 * c + h)
                if t is None:
                    heads.append("(none)")
                    continue
                states = [cell["s"] for cell in t["cells"]]
                if disk["slots"] and len(states) > disk["slots"]:
                    states.insert(disk["slots"], "+")
                heads.append("".join(states) or "(empty)")
            lines[c] = " ".join(heads)
        disks.append(lines)
    return disks


def map_pixel(disk, track, position):
    """The colour the page drew for a cell, as [r, g, b]."""
    return driver.execute_script("return window.ardaneKitPage.cellColour(arguments[0], arguments[1], arguments[2])",
                                 disk, track, position)


try:
    # --- Served from 127.0.0.1 -------------------------------------------------------
    load(ORIGIN + "/index.html")

    # The sample: listed as list --json lists it, every hash.
    open_image(SCRATCH / "datadisks.d88")
    figures["sample listed and mapped (ms)"] = float(driver.find_element(By.ID, "status").get_attribute("data-ms"))
    expected = ardane("list", "--json", "datadisks.d88").stdout
    saved = download("save-listing", "datadisks.json")
    check("listing saved equals ardane list --json, byte for byte", saved == expected)
    listing = json.loads(expected)
    rows = driver.find_elements(By.CSS_SELECTOR, "#listing tbody tr")
    shown = [[td.text for td in row.find_elements(By.TAG_NAME, "td")[:6]] for row in rows]
    want = []
    for disk in listing["disks"]:
        for e in disk["entries"]:
            want.append([e["file"], shown[len(want)][1] if len(want) < len(shown) else "", str(e["size"]),
                         str(e["readable"]), e["crc32"], e["sha1"]])
    check("the table shows each entry's file, size, readable bytes, CRC32 and SHA-1 as list gives them", shown == want,
          f"{shown} != {want}")

    # All files as a zip: the names and bytes extract writes.
    zipped = zipfile.ZipFile(io.BytesIO(download("save-zip", "datadisks.zip")))
    ardane("extract", "datadisks.d88", "extracted")
    tree = {str(p.relative_to(SCRATCH / "extracted")): p.read_bytes()
            for p in (SCRATCH / "extracted").rglob("*") if p.is_file()}
    got = {n: zipped.read(n) for n in zipped.namelist() if not n.endswith("/")}
    # extract's manifest names the image by its full path, which a page is
    # never told: the page's names it by the file's name, as list's does.
    manifest = json.loads(tree["manifest.json"])
    check("extract's manifest names the image by its full path", manifest["image"]["path"] == str(SCRATCH / "datadisks.d88"))
    tree["manifest.json"] = tree["manifest.json"].replace(
        json.dumps(manifest["image"]["path"]).encode(), json.dumps("datadisks.d88").encode(), 1)
    check("the zip holds extract's files and manifest.json, the same names and bytes (the image named by its name)",
          got == tree, f"{sorted(got)} != {sorted(tree)}; differing: {[n for n in got if got[n] != tree.get(n)]}")

    # One file alone.
    entry = listing["disks"][0]["entries"][0]
    driver.find_element(By.CSS_SELECTOR, f"#listing tr[data-file='{entry['file']}'] button").click()
    name = entry["file"].split("/")[-1]
    deadline = time.time() + 20
    while not (DOWNLOADS / name).exists() and time.time() < deadline:
        time.sleep(0.05)
    check("one file saved is extract's file", (DOWNLOADS / name).exists() and
          (DOWNLOADS / name).read_bytes() == tree[entry["file"]])

    # The map: the states info maps, a cell for each.
    check("the sample's map has info's states for every sector", page_map_lines(page_map()) == cli_map_lines("datadisks.d88"))
    driver.find_element(By.ID, "map").screenshot(str(ARTIFACTS / "map-sample.png"))

    # Names of code page 932: decoded by the browser as the host decodes them.
    open_image(SCRATCH / "names.d88")
    saved = download("save-listing", "names.json")
    expected_names = ardane("list", "--json", "names.d88").stdout
    check("names of code page 932 are listed as list lists them", saved == expected_names,
          f"{[e['file'] for d in json.loads(saved)['disks'] for e in d['entries']]} != "
          f"{[e['file'] for d in json.loads(expected_names)['disks'] for e in d['entries']]}")
    zipped = zipfile.ZipFile(io.BytesIO(download("save-zip", "names.zip")))
    ardane("extract", "names.d88", "names")
    names = sorted(str(p.relative_to(SCRATCH / "names")) for p in (SCRATCH / "names").rglob("*") if p.is_file())
    check("the zip names those files as extract does", sorted(n for n in zipped.namelist() if not n.endswith("/")) == names)

    # Entries naming far more than the image: hashed within list's bound, the zip refused as extract refuses.
    open_image(SCRATCH / "bounded.d88")
    run = ardane("list", "--json", "bounded.d88", ok=False)
    saved = download("save-listing", "bounded.json")
    check("past the bound the listing equals list's, the entries past it without hashes",
          run.returncode == 2 and saved == run.stdout)
    note = driver.find_element(By.ID, "listing-note").text
    check("the page tells the bound reached in list's words", note == cli_error(run).removeprefix("ardane: "),
          f"{note!r} != {cli_error(run)!r}")
    driver.find_element(By.ID, "save-zip").click()
    run = ardane("extract", "bounded.d88", "bounded", ok=False)
    shown = driver.find_element(By.ID, "error").text
    check("the zip is refused with extract's message", run.returncode == 1 and shown == cli_error(run),
          f"{shown!r} != {cli_error(run)!r}")

    # Entries that all name the same stretches: each hashed once, listed as list lists them.
    open_image(SCRATCH / "shared.d88")
    figures["512 entries naming one stretch listed and mapped (ms)"] = float(
        driver.find_element(By.ID, "status").get_attribute("data-ms"))
    check("512 entries naming the same sectors are listed as list lists them",
          download("save-listing", "shared.json") == ardane("list", "--json", "shared.d88").stdout)

    # The program disk, as a D88 file and as a raw dump: listed and mapped as ardane does.
    for name in ["progdisk.d88", "progdisk.img"]:
        open_image(SCRATCH / name)
        saved = download("save-listing", "progdisk.json")
        check(f"{name}: the listing equals ardane list --json", saved == ardane("list", "--json", name).stdout)
        check(f"{name}: the map has info's states", page_map_lines(page_map()) == cli_map_lines(name))

    # Real images, where they are kept: listed and mapped as ardane does, or refused in its words.
    if REAL and REAL.is_dir():
        real = sorted(p for p in REAL.iterdir() if p.is_file() and p.suffix.lower() != ".md")
        same = []
        for path in real:
            shutil.copy(path, SCRATCH / path.name)
            open_image(SCRATCH / path.name)
            run = ardane("list", "--json", path.name, ok=False)
            if run.returncode == 1:
                same.append((path.name, driver.find_element(By.ID, "error").text == cli_error(run)))
                continue
            saved = download("save-listing", path.name.rsplit(".", 1)[0] + ".json")
            same.append((path.name, saved == run.stdout and page_map_lines(page_map()) == cli_map_lines(path.name)))
        differ = [name for name, ok in same if not ok]
        check(f"{len(real)} real images listed, mapped or refused as ardane does", real and not differ, str(differ))
    else:
        print(f"skipped real images: {REAL} is not there" if REAL else "skipped real images: none given")

    # The file-level patch on the player's dump.
    open_image(SCRATCH / "datadisks-other.d88")
    report = open_patch(SCRATCH / "english.ardp")
    run = ardane("patch", "apply", "english.ardp", "datadisks-other.d88", "-o", "datadisks-other-patched.d88")
    said = ardane("patch", "apply", "english.ardp", "datadisks-other.d88", "--check").stdout.decode() + run.stdout.decode()
    check("the file-level patch is checked and applied in the CLI's words (apply --check, then apply)", report == said,
          f"{report!r} != {said!r}")
    new = download("save-patched", "datadisks-other-patched.d88")
    want_sha1 = hashlib.sha1((SCRATCH / "datadisks-other-patched.d88").read_bytes()).hexdigest()
    check("the patched image saved has patch apply's SHA-1", hashlib.sha1(new).hexdigest() == want_sha1)

    # The player's loop, twice: the saved image opened again, its zip taken, rebuilt from the zip's folder
    # with --image (the manifest names the image by its name alone) and patched again by a patch made
    # from that folder: each round's image is patch apply's.
    loop_image, loop_patch = "datadisks-other-patched.d88", "english.ardp"
    (SCRATCH / loop_image).write_bytes(new)
    for round_ in (1, 2):
        open_image(SCRATCH / loop_image)
        folder = SCRATCH / f"loop{round_}"
        zipfile.ZipFile(io.BytesIO(download("save-zip", loop_image.rsplit(".", 1)[0] + ".zip"))).extractall(folder)
        ardane("rebuild", str(folder), "-o", f"loop{round_}-same.d88", "--image", loop_image)
        same = (SCRATCH / f"loop{round_}-same.d88").read_bytes() == (SCRATCH / loop_image).read_bytes()
        (folder / "disk01" / "END").write_bytes(f"THE END, ROUND {round_}\n".encode().ljust(512, b" "))
        ardane("patch", "make", str(folder), "-o", f"loop{round_}.ardp", "--image", loop_image)
        open_patch(SCRATCH / f"loop{round_}.ardp")
        saved_name = loop_image.rsplit(".", 1)[0] + "-patched.d88"
        page_new = download("save-patched", saved_name)
        ardane("patch", "apply", f"loop{round_}.ardp", loop_image, "-o", f"loop{round_}-cli.d88")
        check(f"round {round_}: the saved image's zip rebuilds it with --image, and its patch applies as patch apply's",
              same and page_new == (SCRATCH / f"loop{round_}-cli.d88").read_bytes())
        loop_image = f"loop{round_}-page.d88"
        (SCRATCH / loop_image).write_bytes(page_new)

    # The BPS patch, on the image it was made from.
    open_image(SCRATCH / "datadisks.d88")
    report = open_patch(SCRATCH / "other.bps")
    run = ardane("patch", "apply", "other.bps", "datadisks.d88", "-o", "datadisks-patched.d88")
    said = ardane("patch", "apply", "other.bps", "datadisks.d88", "--check").stdout.decode() + run.stdout.decode()
    check("the BPS patch is checked and applied in the CLI's words", report == said, f"{report!r} != {said!r}")
    new = download("save-patched", "datadisks-patched.d88")
    check("the BPS-patched image equals patch apply's NEW", new == (SCRATCH / "datadisks-patched.d88").read_bytes())

    # A patch for another disk: refused with the CLI's message.
    report = open_patch(SCRATCH / "program.ardp")
    run = ardane("patch", "apply", "program.ardp", "datadisks.d88", "-o", "datadisks-patched.d88", ok=False)
    check("a patch for another disk is refused with the CLI's message", run.returncode != 0 and report == cli_error(run),
          f"{report!r} != {cli_error(run)!r}")
    check("nothing is offered to save after a refused patch", not driver.find_element(By.ID, "save-patched").is_displayed())

    # The patch on an image whose TITL differs: refused, the file that differs named as the CLI names it.
    open_image(SCRATCH / "othertitle.d88")
    report = open_patch(SCRATCH / "english.ardp")
    run = ardane("patch", "apply", "english.ardp", "othertitle.d88", "-o", "othertitle-patched.d88", ok=False)
    check("a patch whose file differs in the image is refused naming it as the CLI does",
          run.returncode == 1 and report == cli_error(run) and "TITL" in report, f"{report!r} != {cli_error(run)!r}")

    # A damaged image: its map shows the damaged sectors.
    open_image(SCRATCH / "damaged.d88")
    check("the damaged image's map has info's states", page_map_lines(page_map()) == cli_map_lines("damaged.d88"))
    colours = {"status": map_pixel(0, 3, 3), "deleted": map_pixel(0, 5, 0), "missing": map_pixel(0, 7, 2),
               "whole": map_pixel(0, 0, 0)}
    check("the damaged status is drawn red", colours["status"] == [209, 36, 47], str(colours))
    check("the deleted mark is drawn purple", colours["deleted"] == [130, 80, 223], str(colours))
    check("the missing sector is drawn white", colours["missing"] == [255, 255, 255], str(colours))
    canvas = driver.find_element(By.CSS_SELECTOR, "canvas[data-disk='0']")
    box = driver.execute_script("return window.ardaneKitPage.cellCentre(0, 3, 3)")
    rect = canvas.rect
    ActionChains(driver).move_to_element_with_offset(canvas, box[0] - rect["width"] / 2, box[1] - rect["height"] / 2).perform()
    tip = driver.find_element(By.ID, "tooltip").get_attribute("textContent")
    check("pointing at the damaged sector tells its ID, size, status and file",
          "C=01 H=01 R=04 N=02" in tip and "status 0xB0" in tip and "damaged status" in tip, repr(tip))
    driver.find_element(By.ID, "map").screenshot(str(ARTIFACTS / "map-damaged.png"))
    anomalies = driver.find_element(By.ID, "anomalies").text
    info = json.loads(ardane("info", "--json", "damaged.d88").stdout)
    messages = [e["message"] for kind in info["anomalies"] for e in kind["examples"]]
    check("the anomalies are info's", all(m in anomalies for m in messages) and messages, anomalies)

    # A truncated image: the anomalies past each kind's examples told in info's words.
    open_image(SCRATCH / "truncated.d88")
    shown, want = page_anomalies(), info_anomalies("truncated.d88")
    check("a truncated image's anomalies are info's lines, those past the examples in its words",
          shown == want and any(line.startswith("and ") for kind in want for line in kind), f"{shown} != {want}")
    # Truncated, or a header whose sizes lie: mapped, told and listed as ardane does.
    for name in ["truncated.d88", "lyingsize.d88", "lyingtrack.d88"]:
        open_image(SCRATCH / name)
        shown, want = page_anomalies(), info_anomalies(name)
        check(f"{name}: the map, the anomalies and the listing are ardane's",
              page_map_lines(page_map()) == cli_map_lines(name) and shown == want and want and
              download("save-listing", name.replace(".d88", ".json")) == ardane("list", "--json", name).stdout,
              f"{shown} != {want}")

    # A file that is no image: the CLI's message on the page.
    open_image(SCRATCH / "OPENING.TXT")
    run = ardane("list", "OPENING.TXT", ok=False)
    shown = driver.find_element(By.ID, "error").text
    check("a file that is no image gets the CLI's message", shown == cli_error(run), f"{shown!r} != {cli_error(run)!r}")

    # Files larger than ardane reads, or than the page holds (sparse, never read): refused before they are
    # read, in ardane's words where it has them, the page left with the reason alone.
    for name, size in [("huge.d88", 2 ** 32), ("large.d88", 2 ** 31), ("big.d88", 1200 << 20)]:
        open_image(SCRATCH / "datadisks.d88")
        with open(SCRATCH / name, "wb") as f:
            f.truncate(size)
        open_image(SCRATCH / name)
        run = ardane("list", name, ok=False)
        shown = driver.find_element(By.ID, "error").text
        want = cli_error(run) if size > 0xFFFFFFFF else f"{name}: {size} bytes do not fit in the page's memory"
        sections = [s for s in ("image", "map", "files", "patch") if driver.find_element(By.ID, s).is_displayed()]
        check(f"an image of {size} bytes is refused, saying why, the image before it no longer shown",
              shown == want and not sections,
              f"{shown!r} != {want!r}; shown: {sections}")
        (SCRATCH / name).unlink()
    open_image(SCRATCH / "datadisks.d88")
    with open(SCRATCH / "huge.ardp", "wb") as f:
        f.truncate((256 << 20) + 1)
    report = open_patch(SCRATCH / "huge.ardp")
    run = ardane("patch", "apply", "huge.ardp", "datadisks.d88", "-o", "huge-patched.d88", ok=False)
    check("a patch larger than patch apply reads is refused before it is read, in its words",
          run.returncode == 1 and report == cli_error(run), f"{report!r} != {cli_error(run)!r}")
    (SCRATCH / "huge.ardp").unlink()

    # A file gone between its choice and its reading (as a folder dropped is unreadable): said so, for an
    # image and for a patch, the image before it put away.
    def drop_unreadable(zone, name):
        shutil.copy(SCRATCH / "datadisks.d88", SCRATCH / name)
        driver.execute_script("const i = document.createElement('input'); i.type = 'file'; i.id = 'gone';"
                              "document.body.append(i)")
        driver.find_element(By.ID, "gone").send_keys(str(SCRATCH / name))
        (SCRATCH / name).unlink()
        driver.execute_script("""const i = document.getElementById('gone'), data = new DataTransfer();
            data.items.add(i.files[0]);
            i.remove();
            document.getElementById('patch-report').textContent = '';
            document.getElementById(arguments[0]).dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));""",
                              zone)
    want = "the browser could not read it (a folder, or a file moved or changed since it was chosen)"
    open_image(SCRATCH / "datadisks.d88")
    drop_unreadable("patch-drop", "gone.ardp")
    WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "patch-report").text != "")
    report = driver.find_element(By.ID, "patch-report").text
    check("a patch the browser cannot read is said so", report == f"gone.ardp: {want}", repr(report))
    driver.execute_script("document.getElementById('error').hidden = true")
    drop_unreadable("drop", "gone.d88")
    WebDriverWait(driver, 20).until(lambda d: d.find_element(By.ID, "error").is_displayed())
    shown = driver.find_element(By.ID, "error").text
    sections = [s for s in ("image", "map", "files", "patch") if driver.find_element(By.ID, s).is_displayed()]
    check("an image the browser cannot read is said so, the image before it put away",
          shown == f"gone.d88: {want}" and not sections, f"{shown!r}; shown: {sections}")

    # Read at 400 px wide: nothing wider than the window.
    driver.set_window_size(400, 1200)
    open_image(SCRATCH / "datadisks.d88")
    width = driver.execute_script("return [document.documentElement.scrollWidth, window.innerWidth]")
    check("at 400 px wide the page needs no sideways scrolling", width[0] <= width[1], str(width))
    driver.save_screenshot(str(ARTIFACTS / "page-400px.png"))
    driver.set_window_size(1200, 1800)

    # Dropped on the page rather than chosen: the same listing.
    load(ORIGIN + "/index.html")
    driver.execute_script("""
        const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        const data = new DataTransfer();
        data.items.add(new File([bytes], 'datadisks.d88'));
        document.getElementById('status').dataset.ms = '';
        document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    """, base64.b64encode((SCRATCH / "datadisks.d88").read_bytes()).decode())
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.getElementById('status').dataset.ms !== ''"))
    check("an image dropped on the page is listed as list lists it",
          download("save-listing", "datadisks.json") == ardane("list", "--json", "datadisks.d88").stdout)

    # With the keyboard alone: the input, the map and the buttons take focus.
    load(ORIGIN + "/index.html")
    open_image(SCRATCH / "datadisks.d88")
    canvas = driver.find_element(By.CSS_SELECTOR, "canvas[data-disk='0']")
    driver.execute_script("arguments[0].focus()", canvas)
    ActionChains(driver).send_keys("\ue014\ue015").perform()  # right, down
    told = driver.find_element(By.ID, "sector").text
    check("the arrow keys move over the map and tell the sector", "track 2" in told and "R=02" in told, repr(told))
    # Tab from the first control reaches every other one, in the page's order, a patch applied (its save button shown).
    open_patch(SCRATCH / "english.ardp")
    controls = driver.execute_script("""return Array.from(document.querySelectorAll('input, button, canvas[tabindex]'))
        .filter((e) => !e.closest('[hidden]')).map((e) => e.id || e.getAttribute('aria-label'))""")
    driver.execute_script("document.getElementById('image-input').focus()")
    reached = ["image-input"]
    for _ in controls[1:]:
        ActionChains(driver).send_keys("\ue004").perform()  # tab
        reached.append(driver.execute_script("const e = document.activeElement; return e.id || e.getAttribute('aria-label')"))
    check("Tab from the image input reaches every control in order, the patched image's save button too",
          reached == controls and "save-patched" in controls and len(controls) > 12, f"{reached} != {controls}")

    collect_requests()
    own = {"/" + p.name for p in PAGE_DIR.iterdir() if p.is_file()}
    foreign = [u for u in requested if not (u.startswith(("blob:", "data:")) or
               (u.startswith(ORIGIN + "/") and u[len(ORIGIN):] in own))]
    check("the page made no request beyond its own files", not foreign, str(foreign))
    check("the server was asked for the page's files alone", all(p in own for p in served), str(served))

    # --- Opened from disk -------------------------------------------------------------
    load((PAGE_DIR / "index.html").as_uri())
    open_image(SCRATCH / "datadisks.d88")
    status = driver.find_element(By.ID, "status").text
    check("opened from file:// it lists the sample", "listed and mapped" in status, status)
    requested.clear()
    collect_requests()
    foreign = [u for u in requested if not u.startswith(("blob:", "data:", PAGE_DIR.as_uri() + "/"))]
    check("from file:// it reads its own files alone", not foreign, str(foreign))

    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    check("the browser's console holds no error", not errors, str(errors))
finally:
    driver.quit()
    server.shutdown()

page = [p for p in PAGE_DIR.iterdir() if p.is_file() and p.suffix in (".html", ".js", ".css")]
figures["page, gzip -9 (bytes)"] = sum(len(gzip.compress(p.read_bytes(), 9)) for p in page)
figures["page (bytes)"] = sum(p.stat().st_size for p in page)
for k, v in figures.items():
    print(f"figure  {k}: {v}")
print(f"screenshots in {ARTIFACTS}")
shutil.rmtree(SCRATCH, ignore_errors=True)
if failures:
    print(f"{len(failures)} checks failed")
    sys.exit(1)
print("every check passed")
