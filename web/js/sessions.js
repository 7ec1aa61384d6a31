// Sessions: the files a session starts on, what the page says while it
// runs and once it has ended, and starting the shell again (after ending a
// running one as Escape would).

import { bundled, bundledIni, changed, desktop, INI, load, mount, mounted, notKept, replaceDesktop, START, store, writeFolders } from "./desktop.js";
import { $ } from "./dom.js";
import { forgetEdits, saveEditing } from "./editor.js";
import { FS, Module, machine, screen } from "./machine.js";
import { answer, showState } from "./messages.js";
import { fillSettings, saveSettings } from "./settings.js";

let nextSession = null; // starts the next session
let resetWanted = false;
let restartWanted = false;
let stopTimer = 0;

const firstStart = [];
const everyStart = [];
const everyEnd = [];

// `step` runs once the desktop is known, before the first session starts.
export function beforeFirstStart(step) {
  firstStart.push(step);
}

// `step` runs before each session, once its files are in place.
export function beforeEachStart(step) {
  everyStart.push(step);
}

// `step(status)` runs as each session has ended.
export function afterEachEnd(step) {
  everyEnd.push(step);
}

async function prepareFiles() {
  if (!mounted) {
    await mount();
    for (const step of firstStart) await step();
  } else if (store.db) {
    await load();
  }
  if (resetWanted) {
    resetWanted = false;
    const lost = await replaceDesktop(bundled());
    forgetEdits();
    if (lost) answer("desktop-answer", notKept("The bundled desktop", lost), true);
    else answer("desktop-answer", "The bundled desktop is back.");
  }
  writeFolders();
  FS().writeFile(`${START}/${INI}`, desktop.get(INI) || bundledIni());
  if (!FS().analyzePath(`${START}/tmp`).exists) FS().mkdir(`${START}/tmp`);
  fillSettings();
  for (const step of everyStart) await step();
}

Module.beforeSession = async () => {
  try {
    await prepareFiles();
  } catch (e) {
    answer("desktop-answer", `The files could not be prepared: ${e}`, true);
  }
  machine.errors = [];
  machine.running = true;
  performance.mark("tresko-session");
  screen.classList.remove("ended");
  $("again").hidden = true;
  countDown();
  changed();
};

// ---- Start-up ----
//
// The shell's own start-up takes seconds of pauses (a text screen, then a
// blank one) before the desktop; the page says so, and how many are left.
// How long a start takes (in machine time) is remembered from the last one.
const START_TAKES = "tresko-start-seconds";
let counting = 0;

function startTakes() {
  try {
    const seconds = Number(localStorage.getItem(START_TAKES));
    return seconds > 0 && seconds < 60 ? seconds : 9;
  } catch (e) {
    return 9;
  }
}

function countDown() {
  clearInterval(counting);
  const takes = startTakes();
  // By the page's clock, which the machine's keeps to: within a pause the
  // machine's own stands still until the pause ends.
  const begun = performance.now();
  const tick = () => {
    if (!machine.running || machine.resuming) return clearInterval(counting);
    const now = Module._web_screen_text ? JSON.parse(Module.UTF8ToString(Module._web_screen_text())) : null;
    if (now && now.started) {
      clearInterval(counting);
      try {
        localStorage.setItem(START_TAKES, String(Math.round(now.time / 1e5) / 10));
      } catch (e) {
        // the next start says the usual
      }
      showState("The shell is running.");
      return;
    }
    const left = `${Math.max(1, Math.ceil(takes - (performance.now() - begun) / 1000))} s`;
    let seconds = $("state").querySelector(".left");
    if (!seconds) {
      showState("The shell is starting: the desktop in ");
      seconds = document.createElement("span");
      seconds.className = "left";
      seconds.setAttribute("aria-live", "off"); // said once, not every second
      $("state").append(seconds, ".");
    }
    if (seconds.textContent !== left) seconds.textContent = left;
  };
  tick();
  counting = setInterval(tick, 250);
}

Module.afterSession = (status) => {
  machine.running = false;
  for (const step of everyEnd) step(status);
  clearTimeout(stopTimer);
  screen.classList.add("ended");
  if (status === 1) {
    const message = machine.errors.join(" ").trim() || "no message";
    showState(`The shell ended with a run-time error: ${message}`, true);
  } else if (status === 0) {
    showState("The shell has ended.");
  } else {
    showState(`The shell has ended (status ${status}).`);
  }
  $("again").hidden = false;
  // Full screen is for the shell: the page's answer and its button need the page.
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  changed();
  return new Promise((resolve) => {
    nextSession = resolve;
    if (restartWanted) startAgain();
  });
};

// Ends a running session as Escape would (at once if it has not ended
// soon after), then starts the next one.
export function startAgain() {
  if (machine.running) {
    restartWanted = true;
    Module._web_stop(0);
    clearTimeout(stopTimer);
    stopTimer = setTimeout(() => machine.running && Module._web_stop(1), 3000);
    return;
  }
  restartWanted = false;
  if (nextSession) {
    const go = nextSession;
    nextSession = null;
    go();
  }
}

$("again").addEventListener("click", startAgain);
$("restart").addEventListener("click", startAgain);
$("save-restart").addEventListener("click", async () => {
  if (await saveEditing()) startAgain();
});
$("settings-restart").addEventListener("click", async () => {
  if (await saveSettings()) startAgain();
});
$("reset").addEventListener("click", () => {
  if (!window.confirm("Replace desk/, gfx/ and the settings with the bundled desktop? Your changes are lost.")) return;
  resetWanted = true;
  startAgain();
});
