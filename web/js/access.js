// The screen as text, for those who do not see it: the icons as buttons that
// run their scripts, each open window as a region named by its title with
// the text printed in it (new text said politely), the focus and the status
// line, kept in step with the machine (web_screen_text, asked whenever the
// picture has changed). Its buttons raise, close and move windows with the
// very clicks a hand would make, so they are input like any other.

import { $ } from "./dom.js";
import { Module, machine } from "./machine.js";
import { answer } from "./messages.js";
import { onDrawn } from "./screen.js";

const view = $("screen-text");
let state = null;
let version = -1;
const windows = new Map(); // window id -> its region

// ---- Reading the machine ----

function read() {
  if (!machine.ready || !Module._web_screen_text) return null;
  try {
    return JSON.parse(Module.UTF8ToString(Module._web_screen_text()));
  } catch (e) {
    return null;
  }
}

let queued = false;
function soon() {
  if (queued) return;
  queued = true;
  setTimeout(() => {
    queued = false;
    update();
  }, 150);
}
onDrawn(soon);

function button(text, action, label) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = text;
  if (label) b.setAttribute("aria-label", label);
  b.addEventListener("click", action);
  return b;
}

function update() {
  const now = read();
  if (!now) return;
  const statusChanged = !state || state.status !== now.status || state.started !== now.started;
  state = now;
  if (statusChanged) showStatus();
  if (now.version === version) return;
  version = now.version;
  showIcons();
  showWindows();
  showStatus();
}

function focusName() {
  const w = state.windows.find((x) => x.slot === state.focus);
  return w ? `the window “${w.title}” has the focus` : "the desktop has the focus";
}

function showStatus() {
  if (!machine.running) {
    $("st-state").textContent = "The shell is not running.";
  } else if (!state.started) {
    $("st-state").textContent = "The shell is starting.";
  } else {
    const open = state.windows.length;
    $("st-state").textContent = `The desktop, ${state.icons.length} icons, ${open} window${open === 1 ? "" : "s"} open; ${focusName()}.`;
  }
  $("st-status").textContent = state.started && machine.running ? `Status line: ${state.status.trim()}` : "";
}

function showIcons() {
  const icons = state.started ? state.icons : [];
  const labels = [...$("st-icons").children].map((b) => b.textContent);
  if (labels.join("\n") === icons.map((i) => i.label).join("\n")) return;
  $("st-icons").replaceChildren(...icons.map((icon, k) => button(icon.label, () => runIcon(k), `Run ${icon.label}`)));
}

function showWindows() {
  const seen = new Set();
  const list = $("st-windows");
  // Bottom to top, as the machine stacks them; the top one last.
  for (const w of state.windows) {
    seen.add(w.id);
    let region = windows.get(w.id);
    if (!region) {
      region = document.createElement("section");
      region.className = "st-window";
      region.setAttribute("role", "region");
      const heading = document.createElement("h3");
      const printed = document.createElement("div");
      printed.className = "printed";
      printed.setAttribute("aria-live", "polite");
      const actions = document.createElement("div");
      actions.className = "actions";
      const id = w.id;
      actions.append(
        button("Bring to the front", () => raise(id)),
        button("Close", () => close(id)),
        button("Move left", () => move(id, -40, 0)),
        button("Move up", () => move(id, 0, -40)),
        button("Move down", () => move(id, 0, 40)),
        button("Move right", () => move(id, 40, 0))
      );
      region.append(heading, printed, actions);
      region.printed = "";
      windows.set(w.id, region);
    }
    region.setAttribute("aria-label", `Window: ${w.title}`);
    const focused = w.slot === state.focus ? " (it has the focus)" : "";
    region.querySelector("h3").textContent = `${w.title}${focused}`;
    showPrinted(region, w.text);
    list.append(region); // in stacking order
  }
  for (const [id, region] of windows) {
    if (!seen.has(id)) {
      region.remove();
      windows.delete(id);
    }
  }
  $("st-windows-none").hidden = state.windows.length > 0;
}

// New text is added, so that a screen reader says just that.
function showPrinted(region, text) {
  const printed = region.querySelector(".printed");
  if (text === region.printed) return;
  if (text.startsWith(region.printed) && region.printed !== "") {
    printed.append(document.createTextNode(text.slice(region.printed.length)));
  } else {
    printed.textContent = text;
  }
  region.printed = text;
}

// ---- Acting on it: a hand's clicks, paced by the machine's own time ----

const steps = [];
let acting = false;

const machineTime = () => (Module._web_machine_time ? Module._web_machine_time() : -1);

function until(seconds) {
  return new Promise((resolve, reject) => {
    const check = () => {
      if (!machine.running) return reject(new Error("the shell has ended"));
      if (machineTime() >= seconds) return resolve();
      setTimeout(check, 40);
    };
    check();
  });
}

const later = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A click at picture pixel (x, y), held as a hand holds it, then the pause
// the shell makes after it. Machine time stands still within a wait (a
// pause too) and catches up as it ends, so the hold goes by the page's
// clock and the pause by the machine's.
async function click(x, y, buttons, pause) {
  Module._web_pointer(x, y);
  const at = machineTime();
  Module._web_button(1, buttons);
  await later(120);
  Module._web_button(0, buttons);
  await until(at + pause);
}

function act(what, plan) {
  steps.push({ what, plan });
  if (!acting) next();
}

async function next() {
  const step = steps.shift();
  if (!step) {
    acting = false;
    return;
  }
  acting = true;
  answer("st-answer", `${step.what}…`);
  try {
    await step.plan();
    update();
    answer("st-answer", `Done: ${step.what}.`);
  } catch (e) {
    answer("st-answer", `Not done: ${step.what}: ${e.message || e}.`, true);
  }
  next();
}

function fresh() {
  update();
  if (!state || !state.started || !machine.running) throw new Error("the desktop is not up");
  return state;
}

const windowOf = (id) => {
  const w = fresh().windows.find((x) => x.id === id);
  if (!w) throw new Error("the window is closed");
  return w;
};

const size = () => (state.mode === 7 ? [320, 200] : [640, 480]);
// A window's rectangle on the screen: its title bar and its body.
const covers = (w, x, y) => w.x < x && x < w.x + w.width && w.y < y && y < w.y + w.height + 25;

// A point of the rectangle given that no window above `w` covers.
function pointOf(w, top, bottom) {
  const above = state.windows.filter((o) => o.slot > w.slot);
  const [sw, sh] = size();
  for (let y = top; y < bottom; y += 4) {
    for (let x = w.x + 4; x < w.x + w.width - 3; x += 4) {
      if (x < sw && y < sh && x > 0 && y > 0 && !above.some((o) => covers(o, x, y))) return [x, y];
    }
  }
  return null;
}

// A point of the desktop on no icon and no window.
function desktopPoint() {
  const [sw, sh] = size();
  for (let y = sh - 100; y > 10; y -= 10) {
    for (let x = sw - 10; x > 10; x -= 10) {
      const onIcon = state.icons.some((i) => Math.abs(i.x - x) < 20 && Math.abs(i.y - y) < 20);
      if (!onIcon && !state.windows.some((w) => covers(w, x, y))) return [x, y];
    }
  }
  return null;
}

// The desktop takes the focus, if a window has it: a click on it.
async function focusDesktop() {
  if (fresh().focus === 0) return;
  const at = desktopPoint();
  if (!at) throw new Error("no part of the desktop is free to click");
  await click(...at, 1, 1.05);
}

async function raiseWindow(id) {
  const w = windowOf(id);
  if (w.slot === state.windows[state.windows.length - 1].slot && state.focus === w.slot) return;
  const at = pointOf(w, w.y + 30, w.y + w.height + 20);
  if (!at) throw new Error("every part of it is covered");
  await click(...at, 1, 1.05);
}

function runIcon(k) {
  const icon = state.icons[k];
  act(`running ${icon.label}`, async () => {
    await focusDesktop();
    await click(icon.x, icon.y, 1, 2.05);
  });
}

function raise(id) {
  act(`bringing “${windowOf(id).title}” to the front`, () => raiseWindow(id));
}

function close(id) {
  act(`closing “${windowOf(id).title}”`, async () => {
    if (fresh().focus === 0) await raiseWindow(id);
    const w = windowOf(id);
    const at = pointOf(w, w.y + 4, w.y + 22);
    if (!at) throw new Error("its title bar is covered");
    await click(...at, 2, 1.05);
  });
}

function move(id, dx, dy) {
  act(`moving “${windowOf(id).title}”`, async () => {
    if (fresh().focus === 0) await raiseWindow(id);
    const w = windowOf(id);
    const at = pointOf(w, w.y + 4, w.y + 22);
    if (!at) throw new Error("its title bar is covered");
    // A press on the title bar picks the window up; it follows the pointer
    // until the next press puts it down.
    await click(...at, 1, 0);
    const [sw, sh] = size();
    const to = [Math.min(Math.max(at[0] + dx, 1), sw - 2), Math.min(Math.max(at[1] + dy, 1), sh - 2)];
    for (let k = 1; k <= 4; ++k) {
      await later(60);
      Module._web_pointer(Math.round(at[0] + ((to[0] - at[0]) * k) / 4), Math.round(at[1] + ((to[1] - at[1]) * k) / 4));
    }
    await later(60);
    await click(...to, 1, 1.05);
  });
}

// ---- Showing it ----

$("screen-text-button").addEventListener("click", () => {
  const shown = view.classList.toggle("shown");
  $("screen-text-button").setAttribute("aria-pressed", String(shown));
  if (shown) update();
});
view.addEventListener("focusin", update);
