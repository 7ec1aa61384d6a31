#!/usr/bin/python3
"""The web page in headless Chromium, compared with the native headless host.

  page_test.py TEST TRESKO_BINARY SOURCE_DIR PAGE_DIR

TEST is one of:
  boot-click-escape    the page says the shell is starting, with the seconds
                       left, and boots to the desktop; a real click on an icon
                       opens its window, Escape ends the shell and the page
                       says so; every picture equals the headless host's
  edit-persists-reset  a script edited and one added in the panel are kept
                       across a reload, as an icon and as what its icon runs;
                       an empty boot script ends the shell with a run-time
                       error the page shows; the reset brings the bundled
                       desktop back, also after a reload
  layout               at each desktop window size of a table, the screen's
                       scale and place and the panel's place, nothing cut or
                       overlapping, the document still, the focus ring
                       whole, every device pixel of the screen sharp (or
                       whole pixels, asked for and remembered); editing a
                       script moves nothing; full screen and back; the
                       guide's link (screenshots to $TRESKO_WEB_SHOTS if set)
  layout-small         the same on a phone held both ways and zoomed 200 %
                       and 400 %
  two-tabs             a script added in one tab outlives the other tab's
                       restart, and that tab's desktop shows its icon
  touch                on a phone held both ways (mobile emulation): a tap
                       clicks, two fingers zoom in to a whole factor and
                       taps land where they show, tap, slide, tap drags a
                       window, a long press closes it; a tap of the
                       on-screen Esc only says to hold it, and held it ends
                       the shell
  keyboard             the keyboard alone: Tab stays in the screen, Shift+Tab
                       leaves it, every control of the panel is reached with
                       a visible focus, a script is added, the saver's delay
                       set and the shell restarted on them; the saver starts
                       and the on-screen Wake ends it
  upload-refused       files the shell cannot draw are refused, each with its
                       reason; replacing a picture asks first
  upload-converts      a PNG, and BMP files the shell would draw otherwise,
                       are offered converted with a preview, and kept as
                       tresko --picture makes them; a 24-bit BMP kept as it
                       is after a warning; a good BMP kept without a
                       question, a broken PNG refused; replacing asks first,
                       Escape cancels; a dropped picture goes the same way
  share                a session that runs every bundled script, drags,
                       closes, uploads, sets, captures, exports, imports and
                       resets with a clean console; the export imported into
                       a fresh profile shows the desktop a native run of the
                       exported start directory shows
  check-script         the page's script checker, called while the shell
                       runs, finds in scripts of any bytes what
                       tresko --check finds in them, for the settings given,
                       and what it says of a file that never runs
  editor-findings      a script typed into the editor shows tresko --check's
                       findings beside their lines and in a list, the
                       stand-in byte as the mark one types (Shift+Space);
                       fixing a line takes its finding away; a file that
                       never runs is listed without a line
  screen-text          the screen as text: the icons as buttons named by their
                       labels, each window a region named by its title with
                       its printed text in a polite live region, the focus
                       and the status line; from the keyboard alone, an icon
                       run, a window raised, moved and closed
  conveniences         the page installs and works with no network after one
                       visit; Mute keeps the beep silent and is remembered;
                       files dropped anywhere go where they belong, each
                       checked, a ZIP file after asking; a link carries a
                       small desktop to a fresh browser, after asking, and one
                       too large for a link says so
  resume               what the page records of a session replays in the
                       native headless host exactly; a reload offers to resume
                       the session, and resumed, the desktop, its windows and
                       scripts are as they were (a script changed during it
                       too), and it goes on live; started afresh, the
                       start-up; a session that has ended offers nothing
  small-screen         choosing 320 x 200 puts the bundled desktop made for it
                       in place of the bundled one, and back; a desktop of
                       one's own is kept after a question, and the answer
                       says why the screen cuts it off
  answers              the answer to an upload, the settings, an export, an
                       import, a deletion and a capture shows beside its
                       control, in view, and stays; a new script's name is
                       refused beside the field with the reason; an edit not
                       saved is marked and kept as a draft across another
                       script and a reload; Save and restart shows a new
                       icon at once; with the browser's store full a change
                       is said not kept, and a new tab lacks it

Exits 77 (skipped) where Chromium, Selenium or the web build is missing, or,
for the cases that audit the page, axe-core.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402
from browser import fail  # noqa: E402

# The clicks the real-window test makes too: one that takes the focus from
# the welcome window, then the COLOURS icon, whose window opens after the
# two one-second pauses that follow an icon click.
CLICKS = [
    "at 11 move 600 200", "at 11 press left", "at 11.3 release left",
    "at 12.8 move 45 135", "at 12.8 press left", "at 13.1 release left",
]
EVENTS = ["shot 10.5 desktop", *CLICKS, "shot 17 colours", "at 18 key esc"]

EDITED = "newwin 1 300 40 edited\nprint 10 36 changed 4\nprint 10 60 by_the_page 1\n"
ADDED = ("note.txt", "newwin 0 100 300 note\nprint added\n")

BOOT_TIMEOUT = 40  # seconds: nine of pauses, the rest for a loaded machine
WINDOW_TIMEOUT = 20


def open_colours(page, expected, font, what):
    page.click_screen(600, 200)
    time.sleep(1.5)
    page.click_screen(45, 135)
    page.wait_for_picture(expected, font, WINDOW_TIMEOUT, what)


def boot_click_escape(page, refs, font):
    page.open()
    # While the shell starts, the page says so, with the seconds left.
    page.wait_for_state("The shell is starting", BOOT_TIMEOUT)
    left = []
    deadline = time.monotonic() + BOOT_TIMEOUT
    while "starting" in page.state() and time.monotonic() < deadline:
        said = page.js("const s = document.querySelector('#state .left'); return s ? s.textContent : null")
        if said and (not left or left[-1] != said):
            left.append(said)
        time.sleep(0.1)
    seconds = [int(s.split()[0]) for s in left]
    if len(seconds) < 5 or seconds != sorted(seconds, reverse=True) or seconds[0] < 8 or seconds[-1] > 2:
        fail(f"the start-up's seconds left counted {left}")
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after start-up")
    if page.state() != "The shell is running.":
        fail(f"with the desktop up the page says {page.state()!r}")
    open_colours(page, refs["colours"], font, "the COLOURS window after a click on its icon")
    from selenium.webdriver.common.keys import Keys
    page.key(Keys.ESCAPE)
    page.wait_for_state("The shell has ended.", 15)
    page.wait_for_picture(refs["last"], font, 5, "the screen after Escape")
    if not page.js("return !document.getElementById('again').hidden"):
        fail("the page offers no way to start again")


# The list is built anew after every change to the desk, so buttons are looked up in one
# script call and a click that meets a list just replaced looks again.
def panel_button(page, text, timeout=10):
    deadline = time.monotonic() + timeout
    while True:
        button = page.js(
            "return [...document.querySelectorAll('#scripts button')]"
            ".find(b => b.innerText.trim() === arguments[0]) || null", text)
        if button is not None:
            return button
        if time.monotonic() > deadline:
            fail(f"the panel lists no script {text}")
        time.sleep(0.05)


def alert_now(page, timeout=10):
    """The page's dialog, once it has opened: it opens after the file is read."""
    from selenium.webdriver.support import expected_conditions
    from selenium.webdriver.support.ui import WebDriverWait
    return WebDriverWait(page.driver, timeout).until(expected_conditions.alert_is_present())


def click_panel_button(page, text):
    from selenium.common.exceptions import StaleElementReferenceException
    for _ in range(20):
        try:
            panel_button(page, text).click()
            return
        except StaleElementReferenceException:
            time.sleep(0.05)
    fail(f"the panel's button {text} was replaced at every click")


def edit_script(page, name, text):
    click_panel_button(page, name)
    area = page.driver.find_element("id", "text")
    area.clear()
    if text:
        area.send_keys(text)
    seen = page.answers()
    page.driver.find_element("css selector", "#editor button[type=submit]").click()
    # The answer comes once the browser's store has the file.
    page.wait_for_answer(f"Saved desk/{name}", after=seen)


def editor_text(page, name):
    click_panel_button(page, name)
    return page.js("return document.getElementById('text').value")


def wait_for_panel(page):
    deadline = time.monotonic() + BOOT_TIMEOUT
    while time.monotonic() < deadline:
        if page.driver.find_elements("css selector", "#scripts button"):
            return
        time.sleep(0.1)
    fail("the panel never listed the scripts")


def add_script(page, file_name):
    field = page.driver.find_element("id", "new-name")
    field.send_keys(file_name.split(".")[0])
    seen = page.answers()
    page.driver.find_element("css selector", "#add-script button").click()
    page.wait_for_answer(f"Added desk/{file_name}", after=seen)
    panel_button(page, file_name)


def script_names(page):
    return page.js("return [...document.querySelectorAll('#scripts button.name')]"
                   ".map(b => b.innerText.trim())")


def edit_persists_reset(page, refs, edited_refs, font, bundled_colours):
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after start-up")
    bundled_names = script_names(page)
    edit_script(page, "colours.txt", EDITED)
    add_script(page, ADDED[0])
    edit_script(page, *ADDED)

    page.reload()
    page.wait_for_picture(edited_refs["desktop"], font, BOOT_TIMEOUT, "the desktop with the added icon after a reload")
    open_colours(page, edited_refs["colours"], font, "the edited script's window after a reload")
    if editor_text(page, "colours.txt") != EDITED:
        fail("after a reload the editor does not show the edited script")

    # An empty boot script is a run-time error of the shell's own.
    edit_script(page, "boot.txt", "")
    page.driver.find_element("id", "restart").click()
    page.wait_for_state("run-time error", BOOT_TIMEOUT)
    state = page.state()
    if "Input past end of file" not in state or "boot.txt" not in state.lower():
        fail(f"the page does not give the run-time error's message: {state!r}")
    # No boot script at all: the advice speaks of the page, not the command line.
    page.driver.find_element("css selector", "#scripts button[aria-label='Delete desk/boot.txt']").click()
    alert_now(page).accept()
    page.driver.find_element("id", "restart").click()
    page.wait_for_state("no desk/boot.txt", BOOT_TIMEOUT)
    if "--" in page.state() or "File not found" not in page.state():
        fail(f"the run-time error's advice is not the page's own: {page.state()!r}")

    page.driver.find_element("id", "reset").click()
    alert_now(page).accept()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after the reset")
    open_colours(page, refs["colours"], font, "the bundled COLOURS window after the reset")
    if editor_text(page, "colours.txt") != bundled_colours:
        fail("after the reset the editor does not show the bundled script")

    page.reload()
    wait_for_panel(page)
    if editor_text(page, "colours.txt") != bundled_colours or script_names(page) != bundled_names:
        fail(f"after the reset and a reload the bundled scripts are not back: {script_names(page)}")


# ---- The page at each size ----

# (name, window, phone or zoom, the panel's place, the screen's scale in
# device pixels per picture pixel: a number, "fill" for a fraction that
# fills its room one way, or None). A desktop browser's view is its window
# less about 140 pixels of its own; at 1920 x 1080 and 2560 x 1440 no whole
# scale fills four fifths of the room, so the screen fills it, drawn sharp;
# at the others once fits and fills most of the room. Zoomed, and on a
# phone held sideways, the bar goes into the panel and the screen takes the
# room beside the two.
SIZES = [
    ("1920x1080", {"width": 1920, "height": 1080}, "beside", "fill"),
    ("1366x768", {"width": 1366, "height": 768}, "beside", 1),
    ("1280x720", {"width": 1280, "height": 720}, "beside", 1),
    ("1024x768", {"width": 1024, "height": 768}, "beside", 1),
    ("2560x1440", {"width": 2560, "height": 1440}, "beside", "fill"),
]
SMALL_SIZES = [
    ("390x844", {"phone": (390, 844, 3)}, "below", "fill"),
    ("844x390", {"phone": (844, 390, 3)}, "side", 2),
    ("1280x720-200%", {"width": 1280, "height": 720, "zoom": 2}, "side", 1),
    ("1280x720-400%", {"width": 1280, "height": 720, "zoom": 4}, "side", 1),
]


def layout_facts(page):
    return page.js("""
        const r = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
        const v = document.documentElement;
        return {view: [v.clientWidth, v.clientHeight], ratio: devicePixelRatio, screen: r('screen'),
                monitor: r('monitor'), stage: r('stage'), panel: r('panel'), bar: r('bar'),
                place: ['beside', 'below', 'side', 'stack'].find((c) => document.getElementById('page').classList.contains(c)),
                barInPanel: !!document.querySelector('#panel #bar'),
                document: [document.scrollingElement.scrollWidth, document.scrollingElement.scrollHeight],
                scroll: [scrollX, scrollY, document.scrollingElement.scrollTop]};""")


def cut_controls(page):
    """Controls and texts shown that reach out of their box or of the panel,
    or whose text is cut."""
    return page.js("""
        const v = document.documentElement;
        const out = [];
        for (const e of document.querySelectorAll('#page button, #page a, #page label, #page p, #page li, #page summary,'
                                                  + ' #page select, #page input, #page h1, #page kbd, #page code')) {
          if (!e.getClientRects().length || e.closest('#screen-text:not(.shown)')) continue;  // out of sight by design
          const b = e.getBoundingClientRect();
          // The panel and the screen as text scroll inside themselves.
          const scroller = e.closest('#panel, #screen-text');
          const box = scroller ? scroller.getBoundingClientRect() : {left: 0, top: 0, right: v.clientWidth, bottom: v.clientHeight};
          const name = e.id || e.getAttribute('aria-label') || e.textContent.trim().slice(0, 30);
          if (b.left < box.left - 0.5 || b.right > box.right + 0.5) out.push(name + ' reaches out sideways');
          if (!scroller && (b.top < -0.5 || b.bottom > v.clientHeight + 0.5)) out.push(name + ' is out of the view');
          if (e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible') out.push(name + ' is cut');
        }
        return out;""")


def check_layout(page, name, place, scale):
    f = layout_facts(page)
    vw, vh = f["view"]
    s, m, p, st, b = f["screen"], f["monitor"], f["panel"], f["stage"], f["bar"]
    shown = page.picture_box()
    got = shown[2] * f["ratio"] / 640
    inside = lambda r, margin=0: (r["left"] >= -margin and r["top"] >= -margin and r["right"] <= vw + 0.5 + margin
                                  and r["bottom"] <= vh + 0.5 + margin)
    meets = lambda r, q: r["left"] < q["right"] - 0.5 and q["left"] < r["right"] - 0.5 and \
        r["top"] < q["bottom"] - 0.5 and q["top"] < r["bottom"] - 0.5
    if f["document"][0] > vw or f["document"][1] > vh or f["scroll"] != [0, 0, 0]:
        fail(f"{name}: the document scrolls: it is {f['document']} in a {vw} x {vh} view, at {f['scroll']}")
    if not inside(m) or not inside(p) or (not f["barInPanel"] and not inside(b)):
        fail(f"{name}: the screen, its bar or the panel reaches out of the {vw} x {vh} view: {f}")
    if meets(m, p) or (not f["barInPanel"] and (meets(b, p) or meets(b, m))):
        fail(f"{name}: the screen, its bar and the panel overlap: {f}")
    if m["width"] < vw / 2 and m["height"] < vh / 2:
        fail(f"{name}: the screen ({m['width']} x {m['height']}) takes less than half the {vw} x {vh} view both ways")
    # The focus ring, 4 pixels round the screen, shows on every side.
    ring = {"left": m["left"] - 4, "top": m["top"] - 4, "right": m["right"] + 4, "bottom": m["bottom"] + 4}
    if not inside(ring) or ring["left"] < st["left"] - 0.5 or ring["top"] < st["top"] - 0.5 or \
            ring["right"] > st["right"] + 0.5 or ring["bottom"] > st["bottom"] + 0.5:
        fail(f"{name}: the screen's focus ring {ring} is cut by its room {st} or the view")
    if f["place"] != place:
        fail(f"{name}: the page is laid out {f['place']}, not {place}")
    if isinstance(scale, (int, float)) and abs(got - scale) > 1e-6:
        fail(f"{name}: the screen is at {got:.3f} device pixels a pixel, not {scale}")
    if scale == "fill":
        # No whole scale fills the room: the screen fills it in one direction.
        if got == int(got) or (st["width"] - m["width"] > 10 and st["height"] - m["height"] > 10):
            fail(f"{name}: the screen ({m['width']} x {m['height']} at {got:.3f}) does not fill its room {st}")
    if abs((m["left"] - st["left"]) - (st["right"] - m["right"])) > 1:
        fail(f"{name}: the screen is not centred in its room: {m} in {st}")
    if place == "beside" and not (p["left"] >= m["right"] and p["top"] < m["bottom"]):
        fail(f"{name}: the panel is not beside the screen: {p}, screen {m}")
    if place == "below" and not p["top"] >= b["bottom"]:
        fail(f"{name}: the panel is not below the screen and its keys: {p}, bar {b}")
    if abs(shown[2] - m["width"]) > 1 or abs(shown[3] - m["height"]) > 1:
        fail(f"{name}: the 640 x 480 picture does not fill the screen: {shown} in {m}")
    cut = cut_controls(page)
    if cut:
        fail(f"{name}: {'; '.join(cut[:8])}")
    return f


def png_rows(data):
    """(width, height, RGB rows) of PNG bytes."""
    path = tempfile.mktemp(suffix=".png")
    with open(path, "wb") as out:
        out.write(data)
    width, height, colour, rows = browser.read_png(path)
    os.unlink(path)
    step = {2: 3, 6: 4}[colour]
    return width, height, [bytes(r[x] for x in range(len(r)) if x % step < 3) for r in rows]


def shown_screen(page):
    """The screen as the display shows it (device pixels, with a margin of 2
    CSS pixels all round, as the browser may place it to the nearest whole
    pixel) and the picture the host drew (one pixel a picture pixel), as RGB
    rows, taken so that the picture did not change between the two; and the
    size of the picture on the display in device pixels."""
    import base64
    picture = "return Module.canvas.toDataURL('image/png')"
    for _ in range(20):
        before = page.js(picture)
        box = page.picture_box()
        ratio = page.js("return devicePixelRatio")
        shot = page.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png", "clip": {
            "x": box[0] - 2, "y": box[1] - 2, "width": box[2] + 4, "height": box[3] + 4, "scale": 1}})
        if page.js(picture) == before and page.picture_box() == box:
            size = (round(box[2] * ratio), round(box[3] * ratio))
            return png_rows(base64.b64decode(shot["data"])), png_rows(base64.b64decode(before.split(",", 1)[1])), size
        time.sleep(0.2)
    fail("the screen kept changing, or moving, while it was taken")


def check_sharp(page, name, whole):
    """Each device pixel of the screen shows the picture pixel under its
    centre, but for at most one device pixel at each edge between picture
    pixels (none with whole pixels), which shows a colour between theirs."""
    (_, _, rows), (pw, ph, picture), (width, height) = shown_screen(page)
    kx, ky = width / pw, height / ph
    if whole and (kx != int(kx) or ky != int(ky)):
        fail(f"{name}: whole pixels, but the screen is {width} x {height} device pixels for {pw} x {ph}")
    colour = lambda x, y: picture[y][x * 3:x * 3 + 3]
    near = lambda v, k: abs((v + 0.5) / k - round((v + 0.5) / k)) * k < 0.5 + 0.02  # centre within half a pixel of an edge

    def mismatches(ox, oy, stride):
        wrong, first = 0, None
        for y in range(0, height, stride):
            py = min(int((y + 0.5) / ky), ph - 1)
            edge_y = near(y, ky)
            row = rows[y + oy]
            for x in range(0, width, stride):
                px = min(int((x + 0.5) / kx), pw - 1)
                got = row[(x + ox) * 3:(x + ox) * 3 + 3]
                want = colour(px, py)
                if got == want:
                    continue
                if not whole and (edge_y or near(x, kx)):
                    around = [colour(min(max(px + dx, 0), pw - 1), min(max(py + dy, 0), ph - 1))
                              for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
                    if all(min(c[i] for c in around) - 1 <= got[i] <= max(c[i] for c in around) + 1 for i in range(3)):
                        continue
                wrong += 1
                first = first or (x, y, got, want)
        return wrong, first

    margin = len(rows) - height  # twice the margin, in device pixels
    offsets = [(ox, oy) for ox in range(margin + 1) for oy in range(margin + 1)
               if ox + width <= len(rows[0]) // 3 and oy + height <= len(rows)]
    ox, oy = min(offsets, key=lambda o: mismatches(*o, 7)[0])
    wrong, first = mismatches(ox, oy, 1)
    if wrong:
        fail(f"{name}: {wrong} device pixels of the screen show other than the picture, the first {first} "
             f"({'whole' if whole else 'sharp'}, {width} x {height} for {pw} x {ph})")


# axe-core, fetched from the npm registry by tools/test --web (tools/common.sh).
AXE = os.environ.get("TRESKO_AXE") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "tresko", "axe-core-4.14.1", "axe.min.js")
AUDITED = {"layout", "layout-small", "upload-converts"}


def audit(page, what):
    """axe-core's rules (WCAG 2.1 A and AA, and its best practices) on the
    page as it is: no violation."""
    if not page.js("return !!window.axe"):
        page.js(open(AXE).read())
    result = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        axe.run(document, {resultTypes: ['violations']}).then((r) => done(r.violations.map((v) =>
          `${v.id} (${v.impact}): ${v.help}: ` + v.nodes.slice(0, 3).map((n) => n.target.join(' ') + ' ' +
            (n.failureSummary || '').replace(/\\s+/g, ' ')).join(' | '))), (e) => done(['axe failed: ' + e]));""")
    if result:
        fail(f"{what}: the accessibility audit finds {len(result)} violations: " + "; ".join(result))
    weak = low_contrast(page)
    if weak:
        fail(f"{what}: texts that stand less than 4.5:1 against what is behind them: " + "; ".join(weak))


def low_contrast(page):
    """Texts of the page (the panel, the bar, the screen as text; the name
    field's placeholder too) whose colour stands less than 4.5:1 against
    what is behind them, as WCAG reckons it: axe leaves out what it cannot
    see whole, such as text scrolled half out of the panel."""
    return page.js("""
        const rgba = (c) => { const m = c.match(/[\\d.]+/g).map(Number); return m.length === 3 ? [...m, 1] : m; };
        const over = (top, under) => top.slice(0, 3).map((v, i) => v * top[3] + under[i] * (1 - top[3])).concat(1);
        const lum = (c) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
                             return 0.2126 * f(c[0]) + 0.7152 * f(c[1]) + 0.0722 * f(c[2]); };
        const behind = (e) => {
          const layers = [];
          for (let a = e; a; a = a.parentElement) {
            const b = rgba(getComputedStyle(a).backgroundColor);
            if (b[3] > 0) layers.push(b);
            if (b[3] >= 1) break;
          }
          let c = [24, 24, 24, 1];  // the page's own
          for (const l of layers.reverse()) c = over(l, c);
          return c;
        };
        const ratio = (a, b) => { const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p); return (x + 0.05) / (y + 0.05); };
        const out = [];
        const texts = [...document.querySelectorAll('#panel *, #bar *, #screen-text.shown *')].filter((e) =>
          e.getClientRects().length && [...e.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim()));
        for (const e of texts) {
          const back = behind(e);
          const r = ratio(over(rgba(getComputedStyle(e).color), back), back);
          if (r < 4.5) out.push(`${e.id || e.textContent.trim().slice(0, 20)} ${r.toFixed(2)}:1`);
        }
        const field = document.getElementById('new-name');
        const back = behind(field);
        const r = ratio(over(rgba(getComputedStyle(field, '::placeholder').color), back), back);
        if (r < 4.5) out.push(`the name field's placeholder ${r.toFixed(2)}:1`);
        return out;""")


def full_screen(page, name, before):
    """The button gives the screen and its keys the display, and back; the
    shell's end leaves it too."""
    page.driver.find_element("id", "fullscreen").click()
    time.sleep(1)
    f = page.js("""const m = document.getElementById('monitor').getBoundingClientRect();
        return [document.fullscreenElement && document.fullscreenElement.id, innerWidth, innerHeight,
                m.left, m.top, m.right, m.bottom, document.activeElement.id];""")
    if f[0] != "display" or f[3] < 0 or f[4] < 0 or f[5] > f[1] or f[6] > f[2] or f[7] != "screen":
        fail(f"{name}: full screen does not give the screen the display, with the keyboard: {f}")
    # On a display much wider than high (a phone held sideways) the bar stands
    # beside the screen, in the black; elsewhere where it leaves the screen
    # larger. Never over it.
    wide = f[1] > 1.8 * f[2]
    placed = page.js("""const m = document.getElementById('monitor').getBoundingClientRect();
        const b = document.getElementById('bar').getBoundingClientRect();
        const aside = document.getElementById('display').classList.contains('aside');
        return [aside, aside ? b.left >= m.right : b.top >= m.bottom, b.right <= innerWidth, b.bottom <= innerHeight,
                m.height];""")
    if (wide and not placed[0]) or not all(placed[1:4]):
        fail(f"{name}: in full screen the bar is {'not ' if wide else ''}beside the screen: {placed}, {f}")
    page.driver.find_element("id", "fullscreen").click()
    time.sleep(1)
    if page.js("return document.fullscreenElement") or layout_facts(page)["monitor"] != before["monitor"]:
        fail(f"{name}: leaving full screen does not bring the page back as it was")


def layout(page_dir, refs, font, sizes):
    shots = os.environ.get("TRESKO_WEB_SHOTS")
    for name, where, place, scale in sizes:
        page = browser.Page(page_dir, **where)
        try:
            page.open()
            page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, f"{name}: the desktop")
            page.wait_for_state("The shell is running.", 10)
            before = check_layout(page, name, place, scale)
            check_sharp(page, name, whole=isinstance(scale, int))
            audit(page, name)
            if shots:
                if "phone" not in where:
                    page.move_pointer(60, 150)  # the pointer rests on an icon
                time.sleep(0.5)
                page.driver.save_screenshot(os.path.join(shots, f"web-{name}.png"))
            if scale == "fill":
                # Whole pixels, asked for, and remembered.
                page.driver.find_element("id", "whole").click()
                check_sharp(page, f"{name}, whole pixels", whole=True)
                page.reload()
                page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, f"{name}: the desktop again")
                if page.js("return document.getElementById('whole').ariaPressed") != "true":
                    fail(f"{name}: whole pixels are not remembered")
                check_sharp(page, f"{name}, whole pixels after a reload", whole=True)
                page.driver.find_element("id", "whole").click()
            # Editing a long script scrolls neither the page nor the screen.
            click_panel_button(page, "story.txt")
            area = page.driver.find_element("id", "text")
            area.send_keys("\n".join(f"print line{n}" for n in range(40)))
            after = check_layout(page, f"{name}, editing", place, scale)
            audit(page, f"{name}, editing")
            page.driver.find_element("id", "screen-text-button").click()
            check_layout(page, f"{name}, the screen as text", place, scale)
            audit(page, f"{name}, the screen as text")
            page.driver.find_element("id", "screen-text-button").click()
            if after["monitor"] != before["monitor"] or after["scroll"] != [0, 0, 0]:
                fail(f"{name}: editing moved the screen from {before['monitor']} to {after['monitor']}"
                     f" (scrolled {after['scroll']})")
            page.driver.find_element("id", "close-editor").click()
            if "phone" in where:
                small = page.js("return [...document.querySelectorAll('#keys button, #tools button')]"
                                ".filter((b) => b.getClientRects().length)"
                                ".filter((b) => b.getBoundingClientRect().height < 44).map((b) => b.textContent)")
                if small:
                    fail(f"{name}: keys a finger misses, less than 44 CSS pixels high: {small}")
            if "zoom" not in where:
                full_screen(page, name, before)
            if name == sizes[0][0] and sizes is SIZES:
                # The panel's link to the scripting guide, served with the page.
                page.driver.find_element("link text", "Scripting guide").click()
                page.driver.switch_to.window(page.driver.window_handles[-1])
                if page.driver.title != "Writing scripts for tresko" or "newwin" not in page.driver.page_source:
                    fail(f"the scripting guide's link opens {page.driver.title!r}")
            page.check_console(name)
        finally:
            page.close()


# ---- Two tabs ----

ALPHA = ("alpha.txt", "newwin 1 160 120 alpha\nprint 10 40 Hello! 1\n")


def two_tabs(page, refs, alpha_refs, font):
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "tab A: the desktop")
    tab_a = page.driver.current_window_handle
    page.driver.switch_to.new_window("tab")
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "tab B: the desktop")
    tab_b = page.driver.current_window_handle
    page.driver.switch_to.window(tab_a)
    add_script(page, ALPHA[0])
    page.driver.switch_to.window(tab_b)
    page.driver.find_element("id", "restart").click()
    page.wait_for_picture(alpha_refs["desktop"], font, BOOT_TIMEOUT, "tab B restarted: the desktop with alpha")
    page.driver.switch_to.window(tab_a)
    page.reload()
    wait_for_panel(page)
    if ALPHA[0] not in script_names(page) or editor_text(page, ALPHA[0]) != ALPHA[1]:
        fail(f"after tab B's restart, tab A lost {ALPHA[0]}: {script_names(page)}")
    page.check_console("two tabs")


# ---- Touch ----


def touch(page, desktop, refs_for, font):
    page.open()
    page.wait_for_picture(desktop, font, BOOT_TIMEOUT, "the desktop")
    events, at = [], 20

    def did(what, *pixels_and_buttons):
        nonlocal at
        for item in pixels_and_buttons:
            if isinstance(item, tuple):
                events.append(f"at {at:.1f} move {item[0]} {item[1]}")
            else:
                events.append(f"at {at:.1f} press {item}")
                events.append(f"at {at + 0.1:.1f} release {item}")
            at += 0.2
        at += 3

    seen = []

    def refs_for_new(events):
        picture = refs_for(events)
        if any(browser.differences(p, picture, font) == 0 for p in seen):
            fail(f"the headless run shows nothing new after {events[-1]!r}")
        seen.append(picture)
        return picture

    away, _ = page.touch(600, 200)
    did("tap the desktop", away, "left")
    time.sleep(1.5)
    # Two fingers zoom in on the icons, to a whole factor; a tap lands where
    # it shows, and Zoom out shows the whole screen again.
    whole = page.picture_box()
    first = page.pinch(45, 135, 60, 200)
    did("two fingers down", first)
    time.sleep(0.3)
    zoomed = page.picture_box()
    factor = zoomed[2] / whole[2]
    if abs(factor - round(factor)) > 0.01 or round(factor) < 2:
        fail(f"two fingers moved apart zoom the screen {factor:.3f} times: {whole} to {zoomed}")
    icon, _ = page.touch(45, 135)
    did("tap the COLOURS icon", icon, "left")
    page.wait_for_picture(refs_for_new(events), font, WINDOW_TIMEOUT, "a tap on the COLOURS icon, zoomed in")
    page.driver.find_element("id", "unzoom").click()
    if page.picture_box() != whole or not page.js("return document.getElementById('unzoom').hidden"):
        fail(f"Zoom out does not show the whole screen again: {page.picture_box()} for {whole}")
    title, _ = page.touch(400, 50)
    did("tap its title bar", title, "left")
    time.sleep(1.5)
    down, up = page.touch(380, 200, to=(250, 260))
    did("slide", down, up)
    time.sleep(0.5)
    drop, _ = page.touch(250, 260)
    did("tap to put it down", drop, "left")
    page.wait_for_picture(refs_for_new(events), font, WINDOW_TIMEOUT, "tap, slide, tap: the window dragged")
    time.sleep(1.5)
    held, _ = page.touch(*drop, hold=0.9)
    did("a long press on its title bar", held, "right")
    page.wait_for_picture(refs_for_new(events), font, WINDOW_TIMEOUT, "a long press: the window closed")
    time.sleep(1.5)
    # Esc is held to end the shell: a tap only says so.
    seen = page.answers()
    page.press("#keys button[data-key=Escape]", touch=True)
    page.wait_for_answer("Hold Esc", after=seen)
    time.sleep(1)
    if "running" not in page.state():
        fail(f"a tap of the on-screen Esc ended the shell: {page.state()!r}")
    page.press("#keys button[data-key=Escape]", hold=1, touch=True)
    page.wait_for_state("The shell has ended.", 15)
    page.check_console("touch")


# ---- The keyboard alone ----


SAVER_MINUTES = 0.1
AWAY = (600, 440)  # a point of the desktop far from its icons and windows


def keyboard(page, note_refs, font):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    page.open()
    wait_for_panel(page)
    page.wait_for_state("running", BOOT_TIMEOUT)
    active = lambda: page.js("const e = document.activeElement; if (!e || e === document.body) return 'BODY';"
                             "return e.id || e.getAttribute('aria-label') || e.textContent.trim();")
    page.key(Keys.TAB)
    if active() != "screen":
        fail(f"the first Tab does not reach the screen: {active()!r}")
    page.key(Keys.TAB)
    if active() != "screen":
        fail(f"Tab left the screen, which should have it: {active()!r}")
    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    if active() == "screen":
        fail("Shift+Tab does not leave the screen")
    # Every control shown, reached by Tab, each with a visible focus.
    controls = set(page.js("""
        return [...document.querySelectorAll('#display button, #panel button, #panel input, #panel select,'
                                            + '#panel textarea, #panel summary, #panel a')]
          .filter((e) => e.getClientRects().length && e.tabIndex >= 0 && !e.disabled)
          .filter((e) => { const d = e.closest('details'); return !d || d.open || e.parentElement === d; })
          .map((e) => e.id || e.getAttribute('aria-label') || e.textContent.trim());"""))
    reached = set()
    for _ in range(3 * len(controls) + 10):
        name = active()
        if name == "screen":
            break
        if name == "BODY":  # past the last control, in the browser's own
            page.key(Keys.TAB)
            continue
        outline = page.js("const s = getComputedStyle(document.activeElement);"
                          "return [s.outlineStyle, parseFloat(s.outlineWidth)];")
        if outline[0] == "none" or outline[1] < 1:
            fail(f"{name!r} has the focus but shows none ({outline})")
        reached.add(name)
        page.key(Keys.TAB)
    missing = controls - reached
    if missing:
        fail(f"Tab never reaches {sorted(missing)}")
    # A script added, the saver's delay set and the shell restarted, by the
    # keyboard alone.

    def tab_to(name):
        for _ in range(3 * len(controls) + 10):
            if active() == name:
                return
            page.key(Keys.TAB)
        fail(f"Tab never reaches {name!r}")

    ActionChains(page.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    tab_to("new-name")
    seen = page.answers()
    page.key("note" + Keys.ENTER)
    page.wait_for_answer("Added desk/note.txt", after=seen)
    tab_to("Settings")
    page.key(Keys.ENTER)
    tab_to("set-delay")
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).perform()
    seen = page.answers()
    page.key(f"{SAVER_MINUTES}" + Keys.ENTER)
    page.wait_for_answer("Saved the settings", after=seen)
    tab_to("restart")
    page.key(Keys.ENTER)
    page.wait_for_picture(note_refs["desktop"], font, BOOT_TIMEOUT, "the desktop with the script added by keyboard")
    # The saver starts once the desktop has the focus; Wake brings it back.
    page.click_screen(*AWAY)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        f = page.framebuffer()
        if f and f[2].count(0) > len(f[2]) * 0.8:
            break
        time.sleep(0.1)
    else:
        fail(f"the saver never started, {SAVER_MINUTES} minutes after a click on the desktop")
    time.sleep(1)
    page.driver.find_element("css selector", "#keys button[data-key=' ']").click()
    page.wait_for_picture(note_refs["awake"], font, 10, "the desktop after Wake ended the saver")
    page.check_console("the keyboard alone")


# ---- Pictures ----


# The display's 16 colours, as a BMP's palette holds them (blue, green, red).
SHELL_PALETTE = b"".join(bytes((b, g, r, 0)) for r, g, b in (
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0), (170, 170, 170),
    (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85),
    (255, 255, 255)))


def bmp(width, height, bits, compression=0, rows=None, palette=b""):
    """A BMP file, its palette black but for the colours `palette` starts with."""
    room = 4 << bits if bits <= 8 else 0
    row = (((width * bits + 7) // 8) + 3) // 4 * 4
    pixels = bytes(row * abs(height)) if rows is None else rows
    offset = 54 + room
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 0, 0, 0, 0)
    return header + info + palette[:room] + bytes(room - len(palette[:room])) + pixels


def icon(width, height, bits=4, png=False):
    image = b"\x89PNG\r\n\x1a\n" + bytes(64) if png else bmp(width, 2 * height, bits)[14:]
    return struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", width, height, 0, 0, 1, bits, len(image), 22) + image


REFUSED = [  # (file, bytes, what the page says)
    ("notapic.bmp", b"hello\n", "neither a BMP file nor an icon file"),
    ("short.bmp", bmp(16, 16, 8)[:-40], "cut short"),
    ("png.ico", icon(32, 32, png=True), "PNG"),
]
# BMP files the shell cannot read, which the page offers converted only:
# (file, bytes, the reason the offer gives).
CONVERTED_ONLY = [
    ("mono.bmp", bmp(16, 16, 1), "has 1 bits a pixel"),
    ("packed.bmp", bmp(16, 16, 8, compression=1), "is compressed (RLE8)"),
    ("topdown.bmp", bmp(16, -16, 4), "stores its rows from the top"),
]


def png(width, height, pixel):
    """An opaque 8-bit RGB PNG file of pixel(x, y) -> (r, g, b)."""
    import zlib
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +  # noqa: E731
                                struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def four_bit_colours(data):
    """The colours of a 4-bit BMP, as tresko --picture writes one, as
    png_rows gives a PNG's: (width, height, RGB rows from the top)."""
    width, height = struct.unpack_from("<ii", data, 18)
    row = (width + 7) // 8 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        out = bytearray()
        for x in range(width):
            index = (data[118 + y * row + x // 2] >> (0 if x % 2 else 4)) & 15
            out += bytes(reversed(data[54 + 4 * index:57 + 4 * index]))
        rows.append(bytes(out))
    return width, height, rows


def upload(page, paths):
    page.driver.find_element("id", "upload").send_keys("\n".join(paths))


def picture_sizes(page):
    return page.js("return [...document.querySelectorAll('#pictures li')].map((li) => li.textContent)")


def upload_refused(page, work):
    page.open()
    wait_for_panel(page)
    before = picture_sizes(page)
    paths = []
    for name, data, _ in REFUSED:
        paths.append(os.path.join(work, name))
        with open(paths[-1], "wb") as out:
            out.write(data)
    seen = page.answers()
    upload(page, paths)
    said = page.wait_for_answer("Not uploaded", after=seen)
    for name, _, reason in REFUSED:
        if f"{name} (" not in said or reason not in said.split(f"{name} (")[1].split(")")[0]:
            fail(f"the refusal of {name} does not say {reason!r}: {said!r}")
    if picture_sizes(page) != before:
        fail(f"a refused picture was kept: {picture_sizes(page)}")
    # A good picture over one that exists: asked first, kept only if wanted.
    good = os.path.join(work, "back.bmp")
    with open(good, "wb") as out:
        out.write(bmp(32, 20, 4))
    seen = page.answers()
    upload(page, [good])
    alert = alert_now(page)
    if "back.bmp exists" not in alert.text:
        fail(f"replacing back.bmp asks {alert.text!r}")
    alert.dismiss()
    page.wait_for_answer("you kept the one there", after=seen)
    if picture_sizes(page) != before:
        fail("back.bmp was replaced although the question was answered no")
    seen = page.answers()
    upload(page, [good])
    alert_now(page).accept()
    page.wait_for_answer("Uploaded back.bmp", after=seen)
    page.reload()
    wait_for_panel(page)
    if not any(p.startswith("back.bmp") and f"{len(bmp(32, 20, 4))} B" in p for p in picture_sizes(page)):
        fail(f"back.bmp was not replaced, or not kept: {picture_sizes(page)}")
    page.check_console("uploads")


def offer(page, timeout=10):
    """The offer to convert a picture, once it shows: its title, reasons,
    size chosen, name, whether it may be kept as it is, the preview's size
    and colours, and what has the focus."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = page.js("""
            const $ = (id) => document.getElementById(id);
            if ($('convert').hidden) return null;
            return {title: $('convert-title').textContent,
                    why: [...document.querySelectorAll('#convert-why li')].map((li) => li.textContent),
                    size: $('convert-size').value, name: $('convert-name').value,
                    asIs: !$('convert-as-is').hidden && !$('convert-warning').hidden,
                    preview: $('convert-view').hidden ? null : $('convert-preview').toDataURL('image/png'),
                    failed: $('convert-failed').textContent,
                    focus: document.activeElement.id, nameWhy: $('convert-name-why').textContent};""")
        if shown:
            import base64
            if shown["preview"]:
                shown["preview"] = png_rows(base64.b64decode(shown["preview"].split(",", 1)[1]))
            return shown
        time.sleep(0.05)
    fail("the page never offered to convert the picture")


def said_of(shown):
    """An offer as a failure says it: the preview's size, not its pixels."""
    return {**shown, "preview": shown["preview"] and shown["preview"][:2]}


def kept_file(page, path):
    return bytes(page.js("return Array.from(Module.FS.readFile(arguments[0]))", f"/tresko/{path}"))


def upload_converts(page, binary, work):
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select
    page.open()
    wait_for_panel(page)
    by_id = lambda i: page.driver.find_element("id", i)  # noqa: E731

    def shots(name):
        if os.environ.get("TRESKO_WEB_SHOTS"):
            page.driver.save_screenshot(os.path.join(os.environ["TRESKO_WEB_SHOTS"], name))

    # A PNG larger than the screen (and than the page's memory had room
    # for): offered converted, fitted into it, with a preview of what the
    # shell draws; kept, it is what tresko --picture makes of the file with
    # the same size and dithering.
    photo = os.path.join(work, "Holiday Photo.png")
    with open(photo, "wb") as out:
        out.write(png(2400, 1000, lambda x, y: (x * 255 // 2399, y * 255 // 999, (x + y) % 256)))
    upload(page, [photo])
    shown = offer(page)
    if (shown["title"] != "Converting Holiday Photo.png?" or len(shown["why"]) != 1 or
            "Holiday Photo.png is a PNG file, which the shell does not draw" not in shown["why"][0] or
            shown["asIs"] or shown["size"] != "640x267" or shown["name"] != "holiday" or shown["failed"] or
            shown["focus"] != "convert-keep"):
        fail(f"a PNG larger than the screen is offered as {said_of(shown)}")
    Select(by_id("convert-dither")).select_by_value("ordered")
    native = os.path.join(work, "native.bmp")
    subprocess.run([binary, "--picture", photo, native, "--size", "640x267", "--dither", "ordered"], check=True,
                   capture_output=True)
    native = open(native, "rb").read()
    shown = offer(page)
    if shown["preview"] != four_bit_colours(native):
        fail(f"the preview is not the picture made: {shown['preview'][:2]}")
    audit(page, "the offer to convert a picture")
    shots("web-convert.png")
    seen = page.answers()
    by_id("convert-keep").click()
    page.wait_for_answer("Uploaded holiday.bmp (Holiday Photo.png in the shell's 16 colours, 640 x 267)", after=seen)
    if kept_file(page, "gfx/holiday.bmp") != native:
        fail("the picture kept is not the one tresko --picture makes")

    # Again, over it: asked first, and answered no, the name is for another
    # try; Escape cancels, and nothing changed.
    upload(page, [photo])
    offer(page)
    by_id("convert-keep").click()
    alert = alert_now(page)
    if "gfx/holiday.bmp exists" not in alert.text:
        fail(f"converting over holiday.bmp asks {alert.text!r}")
    alert.dismiss()
    shown = offer(page)
    if "give another name" not in shown["nameWhy"] or shown["focus"] != "convert-name":
        fail(f"a name kept for the picture there says {shown['nameWhy']!r}, the focus on {shown['focus']!r}")
    seen = page.answers()
    by_id("convert-name").send_keys(Keys.ESCAPE)
    page.wait_for_answer("Not uploaded: Holiday Photo.png (you cancelled)", after=seen)
    if kept_file(page, "gfx/holiday.bmp") != native or page.js("return document.activeElement.id") != "upload-button":
        fail("a cancelled conversion changed the picture there, or left the focus astray")

    # A 24-bit BMP: warned of, and kept as it is when asked.
    deep = os.path.join(work, "deep.bmp")
    with open(deep, "wb") as out:
        out.write(bmp(16, 16, 24))
    upload(page, [deep])
    shown = offer(page)
    if not shown["asIs"] or not any("has 24 bits a pixel: the shell loads a grey ramp" in w for w in shown["why"]):
        fail(f"a 24-bit BMP is offered as {said_of(shown)}")
    seen = page.answers()
    by_id("convert-as-is").click()
    page.wait_for_answer("Uploaded deep.bmp (as it is: it draws otherwise than it looks)", after=seen)
    if kept_file(page, "gfx/deep.bmp") != bmp(16, 16, 24):
        fail("the 24-bit BMP kept as it is was changed")

    # A 4-bit BMP that draws as it looks is kept without a question, a
    # broken PNG refused, both at once; so is a dropped one.
    good, broken = os.path.join(work, "good.bmp"), os.path.join(work, "broken.png")
    all_colours = bmp(32, 20, 4, rows=bytes((i % 16) << 4 | (i + 1) % 16 for i in range(16 * 20)), palette=SHELL_PALETTE)
    with open(good, "wb") as out:
        out.write(all_colours)
    with open(broken, "wb") as out:
        out.write(png(8, 8, lambda x, y: (1, 2, 3))[:40])
    seen = page.answers()
    upload(page, [good, broken])
    said = page.wait_for_answer("Uploaded good.bmp;", after=seen)
    if "Not uploaded: broken.png (it is no picture this browser reads)" not in said:
        fail(f"a broken PNG uploaded beside a good BMP: {said!r}")
    if kept_file(page, "gfx/good.bmp") != all_colours:
        fail("a BMP that draws as it looks was changed")
    seen = page.answers()
    drop_files(page, [("broken.png", png(8, 8, lambda x, y: (1, 2, 3))[:40])])
    page.wait_for_answer("Not uploaded: broken.png (it is no picture this browser reads)", after=seen)

    # BMP files the shell cannot read are offered converted, never as they
    # are; a dropped picture is offered too.
    for name, data, reason in CONVERTED_ONLY:
        path = os.path.join(work, name)
        with open(path, "wb") as out:
            out.write(data)
        upload(page, [path])
        shown = offer(page)
        if shown["asIs"] or not any(f"{name} {reason}" in w for w in shown["why"]):
            fail(f"{name} is offered as {said_of(shown)}")
        seen = page.answers()
        by_id("convert-cancel").click()
        page.wait_for_answer(f"Not uploaded: {name} (you cancelled)", after=seen)
    drop_files(page, [("logo.png", png(32, 32, lambda x, y: (0, 170, 0)))])
    shown = offer(page)
    if shown["size"] != "0x0" or shown["preview"] != (32, 32, [bytes([0, 170, 0]) * 32] * 32):
        fail(f"a dropped PNG of the shell's green is offered as {said_of(shown)}")
    seen = page.answers()
    by_id("convert-keep").click()
    page.wait_for_answer("Uploaded logo.bmp (logo.png in the shell's 16 colours, 32 x 32)", after=seen)
    if page.js("return document.querySelector('.answer.current').id") != "bar-answer":
        fail("the answer to a dropped picture is not given where a drop's is")

    page.reload()
    wait_for_panel(page)
    names = [p.split(" ")[0] for p in picture_sizes(page)]
    if not all(f"{n}.bmp" in "".join(names) for n in ("holiday", "deep", "good", "logo")) or "mono.bmp" in "".join(names):
        fail(f"the pictures kept are not those there after a reload: {picture_sizes(page)}")
    page.check_console("uploads converted")


# ---- Sharing a desktop ----

ICON_COLUMN = [(45, 15 + 60 * k) for k in range(6)]  # beeps, boot, colours, hello, quit, story


def newest(folder, suffix, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done = [n for n in os.listdir(folder) if n.endswith(suffix)]
        if done:
            return os.path.join(folder, sorted(done, key=lambda n: os.path.getmtime(os.path.join(folder, n)))[-1])
        time.sleep(0.2)
    fail(f"no {suffix} file was downloaded")


def set_settings(page, icon_picture, wallpaper):
    page.js("document.querySelectorAll('#panel details').forEach((d) => d.open = true)")
    from selenium.webdriver.support.ui import Select
    Select(page.driver.find_element("id", "set-icon-picture")).select_by_value(icon_picture)
    box = page.driver.find_element("id", "set-wallpaper")
    if box.is_selected() != wallpaper:
        box.click()
    page.driver.find_element("css selector", "#settings button[type=submit]").click()


def check_capture(path, frame):
    """The capture is the frame, one pixel a pixel, with the pointer on it."""
    width, height, colour, rows = browser.read_png(path)
    if (width, height) != frame[:2]:
        fail(f"the capture is {width} x {height}, the screen {frame[0]} x {frame[1]}")
    step = {2: 3, 6: 4}[colour]
    colours, other = {}, 0
    for y in range(height):
        for x in range(width):
            rgb = rows[y][x * step:x * step + 3]
            index = frame[2][y * width + x]
            if colours.setdefault(index, rgb) != rgb:
                other += 1
    if not 0 < other <= 300:
        fail(f"the capture differs from the screen in {other} pixels, not just the pointer's")


def share(page_dir, binary, refs, font, work):
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    page = browser.Page(page_dir, downloads=downloads)
    try:
        page.open()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop")
        # Every bundled script, quit's last; a window dragged and closed.
        for x, y in ICON_COLUMN[:4] + ICON_COLUMN[5:]:
            page.click_screen(600, 440)
            time.sleep(1.3)
            page.click_screen(x, y)
            time.sleep(3)
        page.click_screen(280, 140)
        time.sleep(1.3)
        page.move_pointer(200, 300)
        time.sleep(0.5)
        page.click_screen(200, 300)
        time.sleep(1.3)
        page.click_screen(200, 300, button="right")
        time.sleep(1.3)
        page.driver.find_element("id", "capture").click()
        check_capture(newest(downloads, ".png"), page.framebuffer())
        page.click_screen(600, 440)
        time.sleep(1.3)
        page.click_screen(*ICON_COLUMN[4])
        page.wait_for_state("The shell has ended.", 20)
        page.driver.find_element("id", "again").click()
        page.wait_for_state("running", 10)
        # A picture uploaded and used, a script added, the screen captured.
        dot = os.path.join(work, "dot.ico")
        with open(dot, "wb") as out:
            out.write(icon(32, 32, 4))
        seen = page.answers()
        upload(page, [dot])
        page.wait_for_answer("Uploaded dot.ico", after=seen)
        add_script(page, ALPHA[0])
        seen = page.answers()
        set_settings(page, "dot.ico", wallpaper=False)
        page.wait_for_answer("Saved the settings", after=seen)
        page.driver.find_element("id", "export").click()
        exported = newest(downloads, ".zip")
        page.check_console("a session that runs every script, then exports")
    finally:
        page.close()
    with zipfile.ZipFile(exported) as z:
        names = set(z.namelist())
        want = {"tresko.ini", "desk/boot.txt", "desk/alpha.txt", "gfx/dot.ico", "gfx/back.bmp", "tmp/"}
        if not want <= names:
            fail(f"the export lacks {sorted(want - names)}")
        if z.read("desk/alpha.txt").decode() != ALPHA[1] or z.read("gfx/dot.ico") != icon(32, 32, 4):
            fail("the export does not hold the files as they were made")
        start = os.path.join(work, "exported")
        z.extractall(start)
    shared = browser.headless_shots(binary, start, ["shot 10.5 desktop", "at 11 key esc"], os.path.join(work, "shared-shots"))
    if browser.differences(refs["desktop"], shared["desktop"], font) == 0:
        fail("the exported desktop looks like the bundled one")
    page = browser.Page(page_dir)
    try:
        page.open()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "a fresh profile: the bundled desktop")
        page.driver.find_element("id", "import").send_keys(exported)
        page.answer()
        page.wait_for_picture(shared["desktop"], font, BOOT_TIMEOUT, "the imported desktop")
        page.driver.find_element("id", "reset").click()
        alert_now(page).accept()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the bundled desktop after the reset")
        page.check_console("import and reset")
    finally:
        page.close()



# ---- Answers, names, drafts and a full store ----

# Makes the browser's store refuse what a transaction writes, as a full
# disk does: the transaction aborts with QuotaExceededError once it has
# been asked to put a file.
FULL_STORE = """
  window.treskoStoreFull = true;
  const put = IDBObjectStore.prototype.put;
  IDBObjectStore.prototype.put = function (...args) {
    const request = put.apply(this, args);
    if (window.treskoStoreFull) {
      const t = this.transaction;
      Object.defineProperty(t, "error", {value: new DOMException("The quota has been exceeded.", "QuotaExceededError")});
      t.abort();
    }
    return request;
  };"""


def answer_facts(page, answer_id, control_id):
    return page.js("""
        const a = document.getElementById(arguments[0]), c = document.getElementById(arguments[1]);
        const r = (e) => e.getBoundingClientRect().toJSON();
        const v = document.documentElement;
        return {answer: r(a), control: r(c), panel: r(document.getElementById('panel')),
                view: [v.clientWidth, v.clientHeight], text: a.textContent, current: a.classList.contains('current'),
                together: a.closest('details, #bar') === c.closest('details, #bar'),
                others: [...document.querySelectorAll('.answer')].filter((e) => e !== a && e.textContent).length,
                cut: a.scrollWidth > a.clientWidth + 1};""", answer_id, control_id)


def check_answer_in_view(page, what, answer_id, control_id, text):
    f = answer_facts(page, answer_id, control_id)
    a, p = f["answer"], f["panel"]
    box = p if answer_id != "bar-answer" else {"top": 0, "bottom": f["view"][1], "left": 0, "right": f["view"][0]}
    if text not in f["text"] or not f["current"] or f["others"]:
        fail(f"{what}: the answer beside it says {f['text']!r} (current {f['current']}, {f['others']} others shown)")
    if a["height"] == 0 or a["top"] < box["top"] - 0.5 or a["bottom"] > box["bottom"] + 0.5 or f["cut"]:
        fail(f"{what}: the answer is out of sight or cut: {a} in {box}")
    if not f["together"] or abs(a["top"] - f["control"]["bottom"]) > 200:
        fail(f"{what}: the answer {a} is not beside its control {f['control']}")


def panel_answers(page, alpha_refs, font, work):
    page.open()
    page.wait_for_picture(alpha_refs["bundled-desktop"], font, BOOT_TIMEOUT, "the desktop")
    bad = os.path.join(work, "notapic.bmp")
    with open(bad, "wb") as out:
        out.write(b"hello\n")
    dot = os.path.join(work, "dot.ico")
    with open(dot, "wb") as out:
        out.write(icon(32, 32, 4))
    broken = os.path.join(work, "broken.zip")
    with open(broken, "wb") as out:
        out.write(b"PK no zip")

    def scroll_to(control_id):
        # As a person scrolls the panel to the control, the panel alone.
        page.js("const c = document.getElementById(arguments[0]), p = document.getElementById('panel');"
                "c.closest('details') && (c.closest('details').open = true);"
                "p.scrollTop += c.getBoundingClientRect().top - p.getBoundingClientRect().top - 40;", control_id)

    def settings():
        page.driver.find_element("css selector", "#settings button[type=submit]").click()

    def delete_picture():
        page.driver.find_element("css selector", "#pictures button[aria-label='Delete gfx/dot.ico']").click()
        alert_now(page).accept()

    actions = [  # (what, control, its answer, doing it, the answer)
        ("an upload refused", "upload-button", "pictures-answer", lambda: upload(page, [bad]), "Not uploaded"),
        ("an upload", "upload-button", "pictures-answer", lambda: upload(page, [dot]), "Uploaded dot.ico"),
        ("the settings saved", "settings-bundled", "settings-answer", settings, "Saved the settings"),
        ("an export", "export", "desktop-answer", lambda: page.driver.find_element("id", "export").click(), "Exported"),
        ("an import refused", "import-button", "desktop-answer",
         lambda: page.driver.find_element("id", "import").send_keys(broken), "Not imported"),
        ("a picture deleted", "pictures", "pictures-answer", delete_picture, "Deleted gfx/dot.ico"),
        ("a capture", "capture", "bar-answer", lambda: page.driver.find_element("id", "capture").click(), "Captured"),
    ]
    for what, control, where, do, text in actions:
        scroll_to(control)
        seen = page.answers()
        do()
        page.wait_for_answer(text, after=seen)
        check_answer_in_view(page, what, where, control, text)
        if page.js("return [scrollX, scrollY, document.scrollingElement.scrollTop]") != [0, 0, 0]:
            fail(f"{what}: the page scrolled")
    time.sleep(2)
    check_answer_in_view(page, "the capture, two seconds on", "bar-answer", "capture", "Captured")

    # A new script's name: refused beside the field with the reason, never cut.
    field = page.driver.find_element("id", "new-name")
    for typed, reason in [("my script", "no blanks"), ("abcdefghij", "at most 8"), ("caf\u00e9", "only letters"),
                          ("colours", "exists already")]:
        field.clear()
        field.send_keys(typed)
        page.driver.find_element("css selector", "#add-script button").click()
        why = page.js("const w = document.getElementById('new-name-why'); const r = w.getBoundingClientRect();"
                      "return [w.textContent, r.height, w.scrollWidth <= w.clientWidth + 1, "
                      "document.getElementById('new-name').value, document.getElementById('new-name').ariaInvalid];")
        if reason not in why[0] or why[1] == 0 or not why[2] or why[3] != typed or why[4] != "true":
            fail(f"the name {typed!r}: the field says {why} (wanted {reason!r} beside it, the name as typed)")
    if "desk/my.txt" in str(script_names(page)) or len(script_names(page)) != 6:
        fail(f"a refused name made a script: {script_names(page)}")

    # An edit not saved is marked, kept as a draft when another script is
    # opened, the editor closed or the page reloaded, and offered back.
    click_panel_button(page, "colours.txt")
    area = page.driver.find_element("id", "text")
    area.send_keys("' a draft\n")
    drafted = area.get_attribute("value")
    if not page.js("return !document.getElementById('unsaved').hidden"):
        fail("an edit not saved is not marked")
    seen = page.answers()
    click_panel_button(page, "hello.txt")
    page.wait_for_answer("kept as a draft", after=seen)
    if not page.js("return [...document.querySelectorAll('#scripts li')].some((li) => "
                   "li.textContent.startsWith('colours.txt') && li.querySelector('.draft'))"):
        fail("the list does not mark the script with a draft")
    page.reload()
    wait_for_panel(page)
    seen = page.answers()
    if editor_text(page, "colours.txt") != drafted:
        fail("after a reload the draft is not back in the editor")
    page.wait_for_answer("unsaved changes to desk/colours.txt are back", after=seen)
    page.driver.find_element("id", "discard").click()
    if "' a draft" in page.js("return document.getElementById('text').value"):
        fail("Discard leaves the draft in the editor")
    page.driver.find_element("id", "close-editor").click()

    # Save and restart: a new script's icon appears at once.
    add_script(page, ALPHA[0])
    page.driver.find_element("id", "save-restart").click()
    page.wait_for_picture(alpha_refs["desktop"], font, BOOT_TIMEOUT, "the new script's icon after Save and restart")

    # The browser's store full: said so, and the answer stays until the
    # next action; a new tab has nothing of the change.
    page.js(FULL_STORE)
    click_panel_button(page, "alpha.txt")
    area = page.driver.find_element("id", "text")
    area.send_keys("' not kept\n")
    seen = page.answers()
    page.driver.find_element("css selector", "#editor button[type=submit]").click()
    said = page.wait_for_answer("not kept in this browser", after=seen)
    if "Saved" in said or "storage for this page is full" not in said:
        fail(f"a save the store refused says {said!r}")
    seen = page.answers()
    page.driver.find_element("id", "new-name").send_keys("full")
    page.driver.find_element("css selector", "#add-script button").click()
    said = page.wait_for_answer("desk/full.txt is not kept", after=seen)
    time.sleep(2)
    if page.said() != said:
        fail(f"the answer that nothing was kept did not stay: {page.said()!r}")
    page.driver.switch_to.new_window("tab")
    page.open()
    wait_for_panel(page)
    if "full.txt" in script_names(page) or "' not kept" in editor_text(page, "alpha.txt"):
        fail(f"a change the store refused is in a new tab: {script_names(page)}")
    page.check_console("answers")


# ---- The 320 x 200 screen ----


def choose_mode(page, mode):
    from selenium.webdriver.support.ui import Select
    page.js("document.querySelectorAll('#panel details').forEach((d) => d.open = true)")
    Select(page.driver.find_element("id", "set-mode")).select_by_value(str(mode))


def small_screen(page, refs, small_refs, font):
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop")
    bundled = script_names(page)
    # The bundled desktop, as it came, makes way for the one made for 320 x 200.
    choose_mode(page, 7)
    seen = page.answers()
    page.driver.find_element("id", "settings-restart").click()
    page.wait_for_answer("made for 320 x 200", after=seen)
    page.wait_for_picture(small_refs["desktop"], font, BOOT_TIMEOUT, "the 320 x 200 desktop")
    if script_names(page) != ["boot.txt", "colours.txt", "hello.txt"]:
        fail(f"the 320 x 200 desktop lists {script_names(page)}")
    choose_mode(page, 12)
    page.driver.find_element("id", "settings-restart").click()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the 640 x 480 desktop again")
    if script_names(page) != bundled:
        fail(f"back at 640 x 480 the desktop lists {script_names(page)}")
    # A desktop of one's own is kept, if one says so, and the answer says why it is cut.
    add_script(page, ALPHA[0])
    choose_mode(page, 7)
    seen = page.answers()
    page.driver.find_element("css selector", "#settings button[type=submit]").click()
    if "laid out for 640 x 480" not in alert_now(page).text:
        fail("choosing 320 x 200 for a desktop of one's own asks nothing")
    page.driver.switch_to.alert.dismiss()
    page.wait_for_answer("Your own desktop is kept", after=seen)
    if ALPHA[0] not in script_names(page):
        fail(f"the desktop of one's own was not kept: {script_names(page)}")
    page.check_console("the 320 x 200 screen")


# ---- The screen as text ----


def screen_as_text(page, font, desktop):
    """What the text alternative says and lets one do: read through the
    accessibility tree as a screen reader reads it."""
    from selenium.webdriver.common.keys import Keys
    page.open()
    page.wait_for_picture(desktop, font, BOOT_TIMEOUT, "the desktop")

    def said():
        return page.js("""
            const t = document.getElementById('screen-text');
            return {state: document.getElementById('st-state').textContent,
                    status: document.getElementById('st-status').textContent,
                    icons: [...t.querySelectorAll('#st-icons button')].map((b) => [b.textContent, b.getAttribute('aria-label')]),
                    windows: [...t.querySelectorAll('[role=region]')].map((r) => ({
                      name: r.getAttribute('aria-label'), live: r.querySelector('[aria-live=polite]') !== null,
                      text: r.querySelector('.printed').textContent, heading: r.querySelector('h3').textContent}))};""")

    def wait_until(test, what, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            now = said()
            if test(now):
                return now
            time.sleep(0.1)
        fail(f"the screen as text never showed {what}: {said()}")

    # The icons as buttons named by their labels, the welcome window as a
    # region named by its title, with its text, focused; the status line.
    now = wait_until(lambda n: n["windows"], "the welcome window")
    if [i[0] for i in now["icons"]] != ["BEEPS", "BOOT", "COLOURS", "HELLO", "QUIT", "STORY"] or \
            any(i[1] != f"Run {i[0]}" for i in now["icons"]):
        fail(f"the icons are not buttons named by their labels: {now['icons']}")
    welcome = now["windows"][0]
    if welcome["name"] != "Window: Welcome to tresko" or not welcome["live"] or \
            "Right-click a title bar to close it." not in welcome["text"] or "has the focus" not in welcome["heading"]:
        fail(f"the welcome window is not said as it shows: {welcome}")
    if "Status line:" not in now["status"] or "welcome" not in now["state"].lower():
        fail(f"the focus or the status line is not said: {now}")

    # The keyboard alone: Tab reaches the buttons, which then show.
    page.driver.find_element("id", "screen-text-button").click()
    page.driver.find_element("id", "screen-text-button").click()  # shown and hidden again
    page.js("document.getElementById('fullscreen').focus()")
    for _ in range(40):
        if page.js("return document.activeElement.closest('#screen-text') !== null"):
            break
        page.key(Keys.TAB)
    box = page.rect("screen-text")
    if box["width"] < 200 or box["height"] < 100:
        fail(f"the screen as text does not show when the keyboard reaches it: {box}")

    def press(selector_js, what):
        button = page.js(f"return {selector_js}")
        if button is None:
            fail(f"the screen as text has no button to {what}: {said()}")
        button.send_keys(Keys.ENTER)  # the keyboard's own press

    # Run an icon: its window appears, said with its text.
    press("[...document.querySelectorAll('#st-icons button')].find((b) => b.textContent === 'COLOURS')", "run COLOURS")
    now = wait_until(lambda n: len(n["windows"]) == 2 and "right button" in n["windows"][1]["text"], "COLOURS' window")
    top = now["windows"][1]
    if top["name"] != "Window: colours" or "has the focus" not in top["heading"] or \
            top["text"] != "blue magenta\ngreen brown\ncyan yellow\nred white\nClose me with the right button.":
        fail(f"the window the icon opened is not said as it shows: {top}")
    page.wait_for_answer("Done: running COLOURS", timeout=20)

    region = lambda title: f"[...document.querySelectorAll('#st-windows [role=region]')].find((r) => r.getAttribute('aria-label') === 'Window: {title}')"
    # Raise the welcome window: it comes last (on top), with the focus.
    press(f"{region('Welcome to tresko')}.querySelector('button')", "raise the welcome window")
    wait_until(lambda n: n["windows"][-1]["name"] == "Window: Welcome to tresko" and "has the focus" in n["windows"][-1]["heading"],
               "the welcome window on top")
    page.wait_for_answer("Done: bringing", timeout=20)
    # Move it right: the machine's window table says where it is.
    where = lambda: page.js("return JSON.parse(Module.UTF8ToString(Module._web_screen_text())).windows"
                            ".find((w) => w.title === 'Welcome to tresko').x")
    x = where()
    press(f"[...{region('Welcome to tresko')}.querySelectorAll('button')].find((b) => b.textContent === 'Move right')",
          "move the welcome window")
    page.wait_for_answer("Done: moving", timeout=20)
    if where() != x + 40:
        fail(f"Move right moved the welcome window from {x} to {where()}")
    # Close COLOURS' window: its region goes.
    press(f"[...{region('colours')}.querySelectorAll('button')].find((b) => b.textContent === 'Close')", "close colours")
    wait_until(lambda n: [w["name"] for w in n["windows"]] == ["Window: Welcome to tresko"], "colours closed")
    # A text window's text flows on as it is printed.
    page.wait_for_answer("Done: closing", timeout=20)
    press("[...document.querySelectorAll('#st-icons button')].find((b) => b.textContent === 'HELLO')", "run HELLO")
    now = wait_until(lambda n: len(n["windows"]) == 2 and n["windows"][1]["text"].count("*") >= 3, "HELLO's stars")
    if now["windows"][1]["name"] != "Window: hello" or not now["windows"][1]["text"].startswith("Hello! I count in stars:"):
        fail(f"the text window is not said as it shows: {now['windows'][1]}")
    page.check_console("the screen as text")


# ---- Conveniences: drops, a link that carries a desktop, offline, mute ----


def drop_files(page, files):
    """Files dropped on the page: [(name, bytes)]."""
    import base64
    page.js("""
        const dt = new DataTransfer();
        for (const [name, data] of arguments[0]) {
          dt.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
        }
        const target = document.getElementById('panel');
        for (const kind of ['dragenter', 'dragover', 'drop']) {
          target.dispatchEvent(new DragEvent(kind, {dataTransfer: dt, bubbles: true, cancelable: true}));
        }""", [[name, base64.b64encode(data).decode()] for name, data in files])


def zip_of(files):
    import io
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            z.writestr(name, data)
    return out.getvalue()


BEEPS = """
  window.treskoBeeps = 0;
  const tone = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function (...a) { ++window.treskoBeeps; return tone.apply(this, a); };"""


def conveniences(page_dir, refs, alpha_refs, font, source):
    from selenium.webdriver.common.keys import Keys
    page = browser.Page(page_dir)
    try:
        page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": BEEPS})
        page.open()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop")
        # The page installs as an app, and keeps its files for working offline.
        errors = page.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
        worker = page.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "navigator.serviceWorker.ready.then((r) => done(r.active && r.active.state), (e) => done(String(e)));")
        if errors or worker != "activated":
            fail(f"the page does not install ({errors}) or its service worker is {worker!r}")

        # Mute keeps the beep silent, and is remembered.
        def beeps_after_tab():
            before = page.js("return window.treskoBeeps")
            page.js("document.getElementById('screen').focus()")
            page.key(Keys.TAB)
            time.sleep(1.5)
            return page.js("return window.treskoBeeps") - before
        page.click_screen(600, 440)  # a click lets the page sound
        time.sleep(1.5)
        if beeps_after_tab() < 1:
            fail("Tab on the screen does not beep")
        page.driver.find_element("id", "mute").click()
        if beeps_after_tab() != 0:
            fail("muted, Tab still beeps")
        page.reload()
        page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop after a reload")
        page.click_screen(600, 440)
        time.sleep(1.5)
        if page.js("return document.getElementById('mute').ariaPressed") != "true" or beeps_after_tab() != 0:
            fail("Mute is not remembered")
        page.driver.find_element("id", "mute").click()

        # Files dropped anywhere: scripts to desk/, pictures to gfx/, each
        # checked; a ZIP file after asking.
        seen = page.answers()
        drop_files(page, [(ALPHA[0], ALPHA[1].encode()), ("dot.ico", icon(32, 32, 4)), ("my notes.txt", b"x"),
                          ("bad.bmp", b"hello")])
        said = page.wait_for_answer("Added desk/alpha.txt", after=seen)
        if "Uploaded dot.ico" not in said or "my notes.txt (" not in said or "bad.bmp (it is" not in said:
            fail(f"dropped files are not each taken or refused with the reason: {said!r}")
        if ALPHA[0] not in script_names(page) or not any(p.startswith("dot.ico") for p in picture_sizes(page)):
            fail(f"the dropped files are not in the panel: {script_names(page)}, {picture_sizes(page)}")
        page.driver.find_element("id", "restart").click()
        page.wait_for_picture(alpha_refs["desktop"], font, BOOT_TIMEOUT, "the desktop with the dropped script")

        # A link that carries this small desktop (the bundled one and alpha):
        # a fresh browser asks, then starts on it.
        seen = page.answers()
        page.driver.find_element("css selector", "#pictures button[aria-label='Delete gfx/dot.ico']").click()
        alert_now(page).accept()
        page.wait_for_answer("Deleted gfx/dot.ico", after=seen)
        seen = page.answers()
        page.driver.find_element("id", "share").click()
        page.wait_for_answer("carries your desktop", after=seen)
        link = page.js("return document.getElementById('share-link').value")
        if not link.startswith(page.url) or "#desktop=" not in link or len(link) > 2000:
            fail(f"the share link is {len(link)} characters: {link[:100]}")
        # One too large for a link says so, and gives none.
        seen = page.answers()
        import random
        noise = random.Random(1)
        drop_files(page, [("noise.bmp", bmp(160, 160, 8, rows=bytes(noise.randrange(16) for _ in range(160 * 160)),
                                             palette=SHELL_PALETTE))])
        page.wait_for_answer("Uploaded noise.bmp", after=seen)
        seen = page.answers()
        page.driver.find_element("id", "share").click()
        said = page.wait_for_answer("characters long", after=seen)
        if "Export" not in said or page.js("return !document.getElementById('share-link').hidden"):
            fail(f"a desktop too large for a link says {said!r}")
        page.check_console("conveniences")

        # With no network the page still starts, from what it kept.
        page.offline()
        page.reload()
        page.wait_for_picture(alpha_refs["desktop"], font, BOOT_TIMEOUT, "the desktop with no network")
        page.check_console("offline")
    finally:
        page.close()
    fresh = browser.Page(page_dir)
    try:
        fresh.driver.get(fresh.url + link[link.index("#"):])
        question = alert_now(fresh, BOOT_TIMEOUT).text
        if "This link carries a desktop (7 scripts" not in question:
            fail(f"a link's desktop asks {question!r}")
        fresh.driver.switch_to.alert.accept()
        fresh.wait_for_picture(alpha_refs["desktop"], font, BOOT_TIMEOUT, "the desktop the link carries")
        if fresh.js("return location.hash") or ALPHA[0] not in script_names(fresh):
            fail(f"the link's desktop is not the one there: {script_names(fresh)}")
        fresh.check_console("the link's desktop")
    finally:
        fresh.close()
    # A ZIP dropped: after asking, it is the desktop.
    page = browser.Page(page_dir)
    try:
        page.open()
        wait_for_panel(page)
        bundled_files = [(f"desk/{n}", open(os.path.join(source, "demo", "desk", n), "rb").read())
                         for n in ("boot.txt", "hello.txt")]
        seen = page.answers()
        drop_files(page, [("small.zip", zip_of(bundled_files))])
        if "small.zip" not in alert_now(page).text:
            fail("a ZIP dropped is imported without asking")
        page.driver.switch_to.alert.accept()
        page.wait_for_answer("Imported the desktop of small.zip", after=seen)
        if script_names(page) != ["boot.txt", "hello.txt"]:
            fail(f"the dropped ZIP's desktop is not the one there: {script_names(page)}")
        page.check_console("a ZIP dropped")
    finally:
        page.close()


# ---- Coming back to a session after a reload ----


def recording(page):
    """The running session's recording so far, as the machine writes it."""
    return page.js("Module._web_recording_flush(); return new TextDecoder('latin1').decode("
                   "Module.FS.readFile('/session/recording.txt'))")


def resume(page, binary, source, refs, font, work):
    # The recording with the pictures' checksums, to compare a replay with.
    page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": "window.treskoRecordChecks = true;"})
    page.open()
    page.wait_for_picture(refs["desktop"], font, BOOT_TIMEOUT, "the desktop")
    open_colours(page, refs["colours"], font, "the COLOURS window")
    # What the page records replays in the native headless host exactly.
    recorded = recording(page)
    end = max(float(line.split()[1]) for line in recorded.splitlines() if line.startswith("at "))
    start = browser.copy_start_dir(source, work, "replayed")
    with open(os.path.join(work, "page.rec"), "w", encoding="latin-1") as out:
        out.write(recorded)
    replay = subprocess.run([binary, "--headless", "--events", os.path.join(work, "page.rec"), "--max-time", f"{end:.6f}"],
                            cwd=start, capture_output=True, text=True, timeout=120)
    if ", 0 differ" not in replay.stderr or "check" not in recorded:
        fail(f"the page's recording does not replay as it ran: {replay.stderr}")
    # A script changed while the session runs, then started: the change is
    # made again, at its time, in the replay.
    edit_script(page, "hello.txt", "newwin 1 300 200 changed\nprint 10 40 after 4\n")
    page.click_screen(600, 440)
    time.sleep(1.5)
    page.click_screen(45, 195)
    deadline = time.monotonic() + WINDOW_TIMEOUT
    while time.monotonic() < deadline and "changed" not in page.js("return document.getElementById('st-windows').textContent"):
        time.sleep(0.1)
    time.sleep(3)  # its pause, and the picture kept a while
    before = page.framebuffer()
    said = page.js("return document.getElementById('st-windows').textContent")

    page.driver.refresh()
    page.wait_for_state("resume the session you left", BOOT_TIMEOUT)
    offer = page.js("return document.getElementById('resume-what').textContent")
    if "had run" not in offer:
        fail(f"the page offers {offer!r}")
    seen = page.answers()
    page.driver.find_element("id", "resume").click()
    page.wait_for_answer("Resumed the session you left", after=seen, timeout=BOOT_TIMEOUT)
    page.wait_for_picture(before, font, 10, "the desktop, its windows and scripts as they were before the reload")
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and page.js("return document.getElementById('st-windows').textContent") != said:
        time.sleep(0.1)
    if page.js("return document.getElementById('st-windows').textContent") != said:
        fail("after the resume the screen as text differs from before")
    # It goes on live: a click closes the changed window.
    page.click_screen(310, 210, button="right")
    deadline = time.monotonic() + WINDOW_TIMEOUT
    while time.monotonic() < deadline and "changed" in page.js("return document.getElementById('st-windows').textContent"):
        time.sleep(0.1)
    if "changed" in page.js("return document.getElementById('st-windows').textContent"):
        fail("after the resume the shell does not take input")

    # Another reload, started afresh: the bundled start-up, the edit kept.
    page.driver.refresh()
    page.wait_for_state("resume the session you left", BOOT_TIMEOUT)
    page.driver.find_element("id", "afresh").click()
    page.wait_for_state("The shell is starting", 10)
    # A session that has ended offers nothing.
    page.wait_for_state("running", BOOT_TIMEOUT)
    from selenium.webdriver.common.keys import Keys
    page.js("document.getElementById('screen').focus()")
    page.key(Keys.ESCAPE)
    page.wait_for_state("The shell has ended.", 20)
    page.driver.refresh()
    page.wait_for_state("The shell is starting", BOOT_TIMEOUT)
    if not page.js("return document.getElementById('resume-offer').hidden"):
        fail("a session that ended is offered to resume")
    page.check_console("resume")


CASES = ("boot-click-escape", "edit-persists-reset", "layout", "layout-small", "two-tabs", "touch", "keyboard", "upload-refused",
         "upload-converts",
         "share", "check-script", "editor-findings", "answers", "small-screen", "screen-text", "conveniences", "resume")


def start_with(source, work, name, files):
    start = browser.copy_start_dir(source, work, name)
    for file_name, text in files:
        with open(os.path.join(start, "desk", file_name), "w") as out:
            out.write(text)
    return start


# Scripts with findings of several kinds, bytes above 127 among them, each
# checked for the configuration of a bundled start directory.
CHECKED = [
    ("broken.txt", "demo", b"newwin 0 240 180 my window\nPRINT hello\nprint Hi from my script!\n"
                           b"print apr\xc3\xa8s\ngoto nowhere\nsleep 1s\n"),
    ("boot.txt", "demo", b"newwin 0 400 130 Welcome\xffto\xfftresko\nprint \xe8t\xe9\tx\n"),
    ("clean.txt", "demo", b"newwin 1 10 10 clean\nprint 10 40 two\xffwords 4\n"),
    ("small.txt", "demo-320x200", b"newwin 1 10 10 small\n"),
]


def native_check(binary, start_dir, name, script=None):
    """What tresko --check says of desk/NAME: checking the whole desk, or
    with `script` that script alone, written there first."""
    if script is not None:
        with open(os.path.join(start_dir, "desk", name), "wb") as out:
            out.write(script)
    args = [binary, "--check"] + ([f"desk/{name}"] if script is not None else [])
    native = subprocess.run(args, cwd=start_dir, capture_output=True, check=False)
    return "".join(line + "\n" for line in native.stdout.decode().splitlines() if line.startswith(f"desk/{name}:"))


def page_check(page, name, script, settings):
    return page.js(
        "const name = new TextEncoder().encode(arguments[0] + '\\0');"
        "const ini = new Uint8Array(arguments[2]);"
        "const bytes = new Uint8Array(arguments[1]);"
        "const at = Module._web_script_buffer(name.length + ini.length + bytes.length);"
        "Module.HEAPU8.set(name, at);"
        "Module.HEAPU8.set(ini, at + name.length);"
        "Module.HEAPU8.set(bytes, at + name.length + ini.length);"
        "return Module.UTF8ToString(Module._web_check_script(at, at + name.length, ini.length,"
        "                                                    at + name.length + ini.length, bytes.length));",
        name, list(script), list(settings))


def check_script(page, binary, source, work):
    page.open()
    wait_for_panel(page)
    for name, bundled, script in CHECKED:
        start = browser.copy_start_dir(source, work, f"check-{name}", bundled)
        expected = native_check(binary, start, name, script)
        settings = open(os.path.join(start, "tresko.ini"), "rb").read()
        found = page_check(page, name, script, settings)
        if found != expected:
            fail(f"the page's checker on {name} says\n{found}\nwhere tresko --check says\n{expected}")
        if name != "clean.txt" and not found:
            fail(f"the page's checker finds nothing in {name}")
    # A file the desktop lists but never runs, whatever it holds.
    start = browser.copy_start_dir(source, work, "check-notes")
    with open(os.path.join(start, "desk", "notes.md"), "wb") as out:
        out.write(b"PRINT x\n")
    expected = native_check(binary, start, "notes.md")
    page.js("Module.FS.writeFile('/tresko/desk/notes.md', 'PRINT x\\n')")
    found = page_check(page, "notes.md", b"PRINT x\n", open(os.path.join(start, "tresko.ini"), "rb").read())
    page.js("Module.FS.unlink('/tresko/desk/notes.md')")
    if found != expected or not found.startswith("desk/notes.md: never runs"):
        fail(f"the page's checker on notes.md says\n{found}\nwhere tresko --check says\n{expected}")


# ---- The editor's findings ----

TYPED = "newwin 0 240 180 typo\nPRINT hello\nprint Hi from my script!\n"


def shown_findings(page):
    """The findings as the editor shows them: the list's items and the
    numbers of the lines the gutter marks."""
    return page.js("""
        return [[...document.querySelectorAll('#findings li')].map((li) => li.textContent),
                [...document.querySelectorAll('#gutter .finding')].map((s) => Number(s.textContent.slice(2)))];""")


def as_listed(native):
    """tresko --check's lines as the editor lists them, and the lines they
    name: the stand-in byte written as the mark one types for it."""
    items, lines = [], []
    for line in native.splitlines():
        rest = line.split(":", 1)[1]
        number, colon, message = rest.partition(": ")
        if colon and number.isdigit():
            items.append(f"Line {number}: {message}")
            lines.append(int(number))
        else:
            items.append(rest.lstrip())
    return [item.replace("\\xff", "\u2423") for item in items], sorted(set(lines))


def wait_for_findings(page, expected, what):
    deadline = time.monotonic() + 5
    shown = None
    while time.monotonic() < deadline:
        shown = shown_findings(page)
        if shown == [expected[0], expected[1]]:
            return
        time.sleep(0.1)
    fail(f"{what}: the editor shows {shown}, where tresko --check says {expected}")


def editor_findings(page, binary, source, work):
    from selenium.webdriver.common.keys import Keys
    page.open()
    wait_for_panel(page)
    add_script(page, "typo.txt")
    area = page.driver.find_element("id", "text")
    area.clear()
    area.send_keys(TYPED)
    start = browser.copy_start_dir(source, work, "typo")
    with open(os.path.join(start, "desk", "typo.txt"), "w") as out:
        out.write(TYPED)
    expected = as_listed(native_check(binary, start, "typo.txt"))
    if 2 not in expected[1] or 3 not in expected[1]:
        fail(f"tresko --check finds nothing on lines 2 and 3 of {TYPED!r}: {expected}")
    if not any("Hi\u2423from\u2423my\u2423script!" in item for item in expected[0]):
        fail(f"no finding shows the line with the mark for the stand-in byte: {expected[0]}")
    wait_for_findings(page, expected, "typed with findings")
    if os.environ.get("TRESKO_WEB_SHOTS"):
        page.driver.save_screenshot(os.path.join(os.environ["TRESKO_WEB_SHOTS"], "web-findings.png"))

    # Line 3 again, its blanks typed as the stand-in byte (Shift+Space).
    area.send_keys(Keys.BACKSPACE * len("Hi from my script!\n"))
    stand_in = Keys.SHIFT + " " + Keys.NULL
    area.send_keys("Hi" + stand_in + "from" + stand_in + "my" + stand_in + "script!\n")
    fixed = TYPED.replace("Hi from my script!", "Hi\xfffrom\xffmy\xffscript!")
    if area.get_attribute("value") != fixed.replace("\xff", "\u2423"):
        fail(f"Shift+Space does not type the mark: the editor holds {area.get_attribute('value')!r}")
    with open(os.path.join(start, "desk", "typo.txt"), "wb") as out:
        out.write(fixed.encode("latin-1"))
    expected = as_listed(native_check(binary, start, "typo.txt"))
    if 3 in expected[1]:
        fail(f"tresko --check still finds something on line 3: {expected}")
    wait_for_findings(page, expected, "line 3 fixed")

    # Another tab adds a file that never runs: its finding is the file's,
    # listed without a mark beside any line.
    page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const open = indexedDB.open('tresko-desktop', 1);
        open.onsuccess = () => {
          const t = open.result.transaction('files', 'readwrite');
          t.objectStore('files').put(new TextEncoder().encode('PRINT x\\n'), 'desk/notes.md');
          t.oncomplete = () => {
            open.result.close();
            new BroadcastChannel('tresko').postMessage('changed');
            done();
          };
        };""")
    deadline = time.monotonic() + 5
    while "notes.md" not in script_names(page) and time.monotonic() < deadline:
        time.sleep(0.1)
    click_panel_button(page, "notes.md")
    with open(os.path.join(start, "desk", "notes.md"), "w") as out:
        out.write("PRINT x\n")
    expected = as_listed(native_check(binary, start, "notes.md"))
    if len(expected[0]) != 1 or expected[1]:
        fail(f"tresko --check says of notes.md: {expected}")
    wait_for_findings(page, expected, "a file that never runs")
    page.check_console("the editor's findings")


def main():
    if len(sys.argv) != 5 or sys.argv[1] not in CASES:
        print(__doc__)
        return 2
    test = sys.argv[1]
    binary, source, page_dir = (os.path.abspath(a) for a in sys.argv[2:])
    if test in AUDITED and not os.path.isfile(AXE):
        browser.skip(f"the accessibility audit needs axe-core at {AXE} (tools/test --web fetches it)")
    font = open(os.path.join(source, "data", "fonts", "pc8x8.bin"), "rb").read()
    work = tempfile.mkdtemp(prefix="tresko-web-test.")
    page = None
    try:
        bundled = browser.copy_start_dir(source, work, "bundled")
        refs = browser.headless_shots(binary, bundled, EVENTS, os.path.join(work, "bundled-shots"))
        if test == "boot-click-escape":
            page = browser.Page(page_dir)
            boot_click_escape(page, refs, font)
        elif test == "check-script":
            page = browser.Page(page_dir)
            check_script(page, binary, source, work)
        elif test == "editor-findings":
            page = browser.Page(page_dir)
            editor_findings(page, binary, source, work)
        elif test == "edit-persists-reset":
            page = browser.Page(page_dir)
            edited = start_with(source, work, "edited", [("colours.txt", EDITED), ADDED])
            edited_refs = browser.headless_shots(binary, edited, EVENTS, os.path.join(work, "edited-shots"))
            for name in ("desktop", "colours"):
                if browser.differences(refs[name], edited_refs[name], font) == 0:
                    fail(f"the edited start directory's {name} picture is the bundled one")
            colours = open(os.path.join(source, "demo", "desk", "colours.txt"), "rb").read().decode("latin-1")
            colours = colours.replace("\xff", "\u2423")  # the editor's mark for the stand-in blank
            edit_persists_reset(page, refs, edited_refs, font, colours)
        elif test == "layout":
            layout(page_dir, refs, font, SIZES)
        elif test == "layout-small":
            layout(page_dir, refs, font, SMALL_SIZES)
        elif test == "two-tabs":
            alpha = start_with(source, work, "alpha", [ALPHA])
            alpha_refs = browser.headless_shots(binary, alpha, EVENTS, os.path.join(work, "alpha-shots"))
            page = browser.Page(page_dir)
            two_tabs(page, refs, alpha_refs, font)
        elif test == "answers":
            alpha = start_with(source, work, "alpha", [ALPHA])
            alpha_refs = browser.headless_shots(binary, alpha, EVENTS, os.path.join(work, "alpha-shots"))
            alpha_refs["bundled-desktop"] = refs["desktop"]
            page = browser.Page(page_dir, width=1024, height=768)
            panel_answers(page, alpha_refs, font, work)
        elif test == "small-screen":
            small = browser.copy_start_dir(source, work, "small", "demo-320x200")
            small_refs = browser.headless_shots(binary, small, ["shot 10.5 desktop", "at 11 key esc"],
                                                os.path.join(work, "small-shots"))
            page = browser.Page(page_dir)
            small_screen(page, refs, small_refs, font)
        elif test == "screen-text":
            page = browser.Page(page_dir)
            screen_as_text(page, font, refs["desktop"])
        elif test == "conveniences":
            alpha = start_with(source, work, "alpha", [ALPHA])
            alpha_refs = browser.headless_shots(binary, alpha, EVENTS, os.path.join(work, "alpha-shots"))
            conveniences(page_dir, refs, alpha_refs, font, source)
        elif test == "resume":
            page = browser.Page(page_dir)
            resume(page, binary, source, refs, font, work)
        elif test == "touch":
            for phone in ((390, 844, 3), (844, 390, 3)):  # held upright, then sideways
                page = browser.Page(page_dir, phone=phone)
                touch(page, refs["desktop"], lambda events: touch_ref(binary, bundled, events, work), font)
                page.close()
                page = None
        elif test == "keyboard":
            note = start_with(source, work, "note", [("note.txt", "newwin 1 160 120 note\nprint 10 40 Hello! 1\n")])
            note_refs = browser.headless_shots(binary, note, ["shot 10.5 desktop", f"at 11 move {AWAY[0]} {AWAY[1]}",
                                                              "at 11 press left", "at 11.3 release left",
                                                              "shot 13 awake", "at 14 key esc"],
                                               os.path.join(work, "note-shots"))
            page = browser.Page(page_dir)
            keyboard(page, note_refs, font)
        elif test == "upload-refused":
            page = browser.Page(page_dir)
            upload_refused(page, work)
        elif test == "upload-converts":
            page = browser.Page(page_dir)
            upload_converts(page, binary, work)
        else:
            share(page_dir, binary, refs, font, work)
    finally:
        if page:
            page.close()
        shutil.rmtree(work, ignore_errors=True)
    print("PASSED")
    return 0


_touch_runs = [0]


def touch_ref(binary, start, events, work):
    """The picture a headless run shows after `events`."""
    _touch_runs[0] += 1
    last = float(events[-1].split()[1]) + 3
    shots = browser.headless_shots(binary, start, events + [f"shot {last:.1f} after"],
                                   os.path.join(work, f"touch-{_touch_runs[0]}"))
    return shots["after"]


if __name__ == "__main__":
    sys.exit(main())
