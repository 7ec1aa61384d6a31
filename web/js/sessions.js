// Sessions: the files a session starts on, what the page says while it
// runs and once it has ended, and starting the shell again (after ending a
// running one as Escape would).

import { bundled, changed, desktop, FILLED, INI, keep, load, mount, mounted, START, store, writeFolders, bundledIni } from "./desktop.js";
import { $ } from "./dom.js";
import { closeEditor } from "./editor.js";
import { FS, Module, machine, screen } from "./machine.js";
import { note, showState } from "./messages.js";
import { fillSettings } from "./settings.js";

let nextSession = null; // starts the next session
let resetWanted = false;
let restartWanted = false;
let stopTimer = 0;

async function prepareFiles() {
  if (!mounted) {
    await mount();
  } else if (store.db) {
    await load();
  }
  if (resetWanted) {
    resetWanted = false;
    desktop.clear();
    for (const [path, bytes] of bundled()) desktop.set(path, bytes);
    await keep([...desktop, [FILLED, 1]], [], true);
    closeEditor();
    note("The bundled desktop is back.");
  }
  writeFolders();
  FS().writeFile(`${START}/${INI}`, desktop.get(INI) || bundledIni());
  if (!FS().analyzePath(`${START}/tmp`).exists) FS().mkdir(`${START}/tmp`);
  fillSettings();
}

Module.beforeSession = async () => {
  try {
    await prepareFiles();
  } catch (e) {
    note(`The files could not be prepared: ${e}`, true);
  }
  machine.errors = [];
  machine.running = true;
  performance.mark("tresko-session");
  screen.classList.remove("ended");
  $("again").hidden = true;
  showState("The shell is running.");
  changed();
};

Module.afterSession = (status) => {
  machine.running = false;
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
$("reset").addEventListener("click", () => {
  if (!window.confirm("Replace desk/, gfx/ and the settings with the bundled desktop? Your changes are lost.")) return;
  resetWanted = true;
  startAgain();
});
