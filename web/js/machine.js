// The program: emscripten's Module, whether its runtime is up and a session
// runs, what a session wrote to standard error, and loading tresko.js. The
// other parts set the hooks they own on Module (beforeSession, afterSession,
// onScreenSize, checkScript) before the program is loaded.

import { showState } from "./messages.js";

export const screen = document.getElementById("screen");

export const machine = {
  ready: false, // the runtime is up
  running: false, // a session is running
  resuming: false, // it replays a session left running, before it goes on live
  errors: [], // what this session wrote to standard error
};

export const Module = {
  print: (line) => console.log(line),
  // The shell's own messages: the page shows a run-time error's.
  printErr: (line) => {
    machine.errors.push(line);
    console.log(line);
  },
  setStatus: (text) => {
    if (!machine.ready && text) showState(text);
  },
  onRuntimeInitialized: () => {
    machine.ready = true;
  },
  onAbort: (what) => {
    machine.running = false;
    showState(`The page stopped: ${what}`, true);
  },
};
window.Module = Module;

// For tests: the colour index of every pixel the screen shows.
window.treskoFramebuffer = () => (Module.treskoFramebuffer ? Module.treskoFramebuffer() : null);

export const FS = () => Module.FS;

export function load() {
  const program = document.createElement("script");
  program.src = "tresko.js";
  program.onerror = () => showState("The program could not be loaded.", true);
  document.body.append(program);
}
