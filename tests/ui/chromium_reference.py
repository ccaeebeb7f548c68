#!/usr/bin/python3
"""Compares the document engine's layout with a browser's.

Each reference document (tests/ui/reference/*.rml) is laid out twice: by the engine, through
ui-layout-dump, and by headless Chromium (one run for all of them, each in a frame of the
window's size), after translating the markup to HTML and CSS with the same fonts (dp become px; the engine's defaults, a solid border style, and no kerning,
ligatures or scroll bars are written out for the browser). The border box of every element
with an id must agree within a pixel.

usage: chromium_reference.py <ui-layout-dump> <reference folder> <fonts folder> <work folder>
"""

from html import unescape
import pathlib
import re
import shutil
import subprocess
import sys

WIDTH, HEIGHT = 1280, 720
TOLERANCE = 1.0

FONTS = [
    ("Barlow Condensed", "BarlowCondensed-Medium.ttf", 500, "normal"),
    ("Barlow Condensed", "BarlowCondensed-SemiBold.ttf", 600, "normal"),
    ("Barlow Condensed", "BarlowCondensed-BoldItalic.ttf", 700, "italic"),
    # The first face of the collection is the Japanese one.
    ("Noto Sans JP", "NotoSansCJK-Regular.ttc", 500, "normal"),
    ("Noto Sans JP", "NotoSansCJK-Bold.ttc", 700, "normal"),
    ("Noto Sans Cyr", "NotoSans-Regular.ttf", 500, "normal"),
    ("Noto Sans Cyr", "NotoSans-Bold.ttf", 600, "normal"),
]

MEASURE = """
<script>
Promise.allSettled([...document.fonts].map(f => f.load())).then(results => {
  const out = [];
  for (const [i, r] of results.entries())
    if (r.status !== 'fulfilled') out.push(`font ${i} ${r.reason}`);
  for (const e of document.querySelectorAll('[id]')) {
    const r = e.getBoundingClientRect();
    out.push(`${e.id} ${r.left} ${r.top} ${r.right} ${r.bottom}`);
  }
  const pre = document.createElement('pre');
  pre.id = '__measured';
  pre.textContent = out.join('\\n');
  document.documentElement.appendChild(pre);
  if (window.parent !== window)
    window.parent.postMessage({name: location.pathname.split('/').pop(), text: pre.textContent}, '*');
});
</script>
"""

# All the documents in one browser run, which costs about as much as one document: each in a frame
# of the window's size at the window's corner, as if it were the page, and each frame's
# measurements handed to the page that holds them.
FRAMES = """<!DOCTYPE html><html><head><meta charset='utf-8'><style>
html, body { margin: 0; padding: 0; }
iframe { position: absolute; left: 0; top: 0; width: %dpx; height: %dpx; border: 0; }
</style></head><body>
%s
<script>
addEventListener('message', e => {
  const pre = document.createElement('pre');
  pre.dataset.name = e.data.name;
  pre.className = '__measured';
  pre.textContent = e.data.text;
  document.documentElement.appendChild(pre);
});
</script>
</body></html>
"""


def translate_style(css):
    css = re.sub(r"(-?\d+(?:\.\d+)?)dp\b", r"\1px", css)
    css = re.sub(r'font-family:\s*"Barlow Condensed"', 'font-family: "Barlow Condensed", "Noto Sans Cyr", "Noto Sans JP"', css)

    def solid(match):
        value = match.group(2)
        if "solid" not in value and "none" not in value:
            value = value + " solid"
        return f"{match.group(1)}: {value};"

    return re.sub(r"(border(?:-top|-right|-bottom|-left)?)\s*:\s*([^;]+);", solid, css)


def to_html(rml, fonts):
    faces = "".join(
        f'@font-face {{ font-family: "{family}"; src: url("{(pathlib.Path(fonts) / file).resolve().as_uri()}"); '
        f"font-weight: {weight}; font-style: {style}; }}\n"
        for family, file, weight, style in FONTS)
    defaults = (
        "html, body { margin: 0; padding: 0; }\n"
        "body { font-size: 16px; }\n"
        "* { font-kerning: none; font-variant-ligatures: none; scrollbar-width: none; }\n")
    html = re.sub(r"<style>(.*?)</style>", lambda m: "<style>" + translate_style(m.group(1)) + "</style>", rml, flags=re.S)
    html = html.replace("<rml>", "<!DOCTYPE html><html>").replace("</rml>", "</html>")
    html = html.replace("<head>", "<head><meta charset='utf-8'><style>" + faces + defaults + "</style>", 1)
    return html.replace("</body>", MEASURE + "</body>", 1)


def read_boxes(text):
    boxes = {}
    for line in text.strip().splitlines():
        parts = line.split()
        if len(parts) == 5:
            boxes[parts[0]] = [float(v) for v in parts[1:]]
    return boxes


def browser_boxes(chromium, work, html_paths):
    """{file name: boxes} of each page, laid out by one browser run."""
    frames = "\n".join(f'<iframe src="{path.name}"></iframe>' for path in html_paths)
    page = work / "all-documents.html"
    page.write_text(FRAMES % (WIDTH, HEIGHT, frames), encoding="utf-8")
    result = subprocess.run(
        [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--allow-file-access-from-files",
         "--hide-scrollbars", f"--window-size={WIDTH},{HEIGHT}", "--virtual-time-budget=20000", "--dump-dom",
         page.as_uri()],
        capture_output=True, text=True, timeout=180)
    found = {}
    for name, text in re.findall(r'<pre data-name="([^"]*)" class="__measured">(.*?)</pre>', result.stdout, re.S):
        found[name] = read_boxes(unescape(text))
    missing = [path.name for path in html_paths if path.name not in found]
    if missing:
        raise RuntimeError(f"chromium gave no measurements of {', '.join(missing)}: " + result.stderr[-2000:])
    return found


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    dump, references, fonts, work = sys.argv[1:]
    chromium = shutil.which("chromium")
    if not chromium:
        print("chromium_reference: chromium is not installed (tools/setup installs it)", file=sys.stderr)
        return 1
    work = pathlib.Path(work)
    work.mkdir(parents=True, exist_ok=True)
    failures = 0
    worst_seen = 0.0
    documents = sorted(pathlib.Path(references).glob("*.rml"))
    html_paths = []
    for document in documents:
        html_path = work / (document.stem + ".html")
        html_path.write_text(to_html(document.read_text(encoding="utf-8"), fonts), encoding="utf-8")
        html_paths.append(html_path)
    browser = browser_boxes(chromium, work, html_paths) if documents else {}
    for document, html_path in zip(documents, html_paths):
        ours = read_boxes(subprocess.run([dump, str(document), str(WIDTH), str(HEIGHT), fonts],
                                         capture_output=True, text=True, check=True).stdout)
        theirs = browser[html_path.name]
        for name, box in ours.items():
            other = theirs.get(name)
            if other is None:
                print(f"{document.name}: #{name} is missing in the browser's layout")
                failures += 1
                continue
            worst = max(abs(a - b) for a, b in zip(box, other))
            worst_seen = max(worst_seen, worst)
            if worst > TOLERANCE:
                print(f"{document.name}: #{name} is {box} here and {other} in the browser")
                failures += 1
        print(f"{document.name}: {len(ours)} boxes compared")
    print(f"chromium_reference: the largest difference is {worst_seen:.3f} pixel")
    if failures:
        print(f"chromium_reference: {failures} boxes differ by more than {TOLERANCE} pixel")
        return 1
    return 0 if documents else 1


if __name__ == "__main__":
    sys.exit(main())
