// Mouse, touch and keys on the screen, and the on-screen keys: each reaches
// the machine through the web host's calls (web_pointer, web_button,
// web_key). Also the browser's leave to sound the beep.

import { $ } from "./dom.js";
import { Module, machine, screen } from "./machine.js";
import { framePoint } from "./screen.js";

const LONG_PRESS = 500; // milliseconds: a touch held this long is the right button
const TAP_SLOP = 10; // CSS pixels a tap may wander
const BUTTONS = { 0: 1, 2: 2, 1: 4 };

// Browsers let a page sound only after a click, a touch or a key.
function allowSound() {
  if (navigator.userActivation && !navigator.userActivation.isActive) return;
  try {
    if (!Module.treskoAudio) Module.treskoAudio = new AudioContext();
    if (Module.treskoAudio.state === "suspended") Module.treskoAudio.resume().catch(() => {});
  } catch (e) {
    // no sound, no beep
  }
}
for (const kind of ["pointerdown", "pointerup", "keydown", "touchend", "click"]) window.addEventListener(kind, allowSound, true);

screen.addEventListener("mousemove", (event) => {
  if (machine.ready) Module._web_pointer(...framePoint(event.clientX, event.clientY));
});
screen.addEventListener("mousedown", (event) => {
  event.preventDefault();
  screen.focus();
  if (!machine.ready || !(event.button in BUTTONS)) return;
  Module._web_pointer(...framePoint(event.clientX, event.clientY));
  Module._web_button(1, BUTTONS[event.button]);
});
// A button let go outside the screen is let go too.
window.addEventListener("mouseup", (event) => {
  if (machine.ready && event.button in BUTTONS) Module._web_button(0, BUTTONS[event.button]);
});
screen.addEventListener("contextmenu", (event) => event.preventDefault());

// A tap clicks where it lands; a slide moves the pointer without a click
// (so tap, slide, tap drags a window); a long press, or a tap of two
// fingers, is the right button.
let touch = null;

function clickAt(button) {
  Module._web_button(1, button);
  setTimeout(() => Module._web_button(0, button), 50);
}

function touchPoint(t) {
  if (machine.ready) Module._web_pointer(...framePoint(t.clientX, t.clientY));
}

screen.addEventListener("touchstart", (event) => {
  event.preventDefault();
  screen.focus();
  const t = event.changedTouches[0];
  if (!touch) {
    touch = { id: t.identifier, x: t.clientX, y: t.clientY, moved: false, fingers: 1, long: false };
    touchPoint(t);
    touch.timer = setTimeout(() => {
      if (!touch || touch.moved || touch.fingers > 1 || !machine.ready) return;
      touch.long = true;
      clickAt(2);
    }, LONG_PRESS);
  } else {
    touch.fingers = Math.max(touch.fingers, event.touches.length);
  }
});
screen.addEventListener("touchmove", (event) => {
  event.preventDefault();
  if (!touch) return;
  for (const t of event.changedTouches) {
    if (t.identifier !== touch.id) continue;
    if (!touch.moved && Math.hypot(t.clientX - touch.x, t.clientY - touch.y) > TAP_SLOP) {
      touch.moved = true;
      clearTimeout(touch.timer);
    }
    if (touch.moved) touchPoint(t);
  }
});
const touchEnd = (event) => {
  event.preventDefault();
  if (!touch) return;
  if (event.touches.length > 0) return;
  clearTimeout(touch.timer);
  if (event.type === "touchend" && !touch.moved && !touch.long && machine.ready) clickAt(touch.fingers > 1 ? 2 : 1);
  touch = null;
};
screen.addEventListener("touchend", touchEnd);
screen.addEventListener("touchcancel", touchEnd);

function sendKey(key) {
  if (machine.ready) Module.ccall("web_key", "number", ["string", "number"], [key, 0]);
}

// Shift+Tab is the page's own key: the keyboard goes back to the page.
screen.addEventListener("keydown", (event) => {
  if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    $("capture").focus();
    return;
  }
  if (!machine.ready || event.isComposing || event.metaKey) return;
  const ctrl = event.ctrlKey && !event.altKey ? 1 : 0;
  if (Module.ccall("web_key", "number", ["string", "number"], [event.key, ctrl])) event.preventDefault();
});

const HINT_AWAY = $("hint").innerHTML;
screen.addEventListener("focus", () => {
  $("hint").innerHTML = "The screen has the keyboard: <kbd>Shift</kbd>+<kbd>Tab</kbd> gives it back.";
});
screen.addEventListener("blur", () => {
  $("hint").innerHTML = HINT_AWAY;
});

// The keys on the page keep the keyboard where it was.
for (const button of document.querySelectorAll("#keys button")) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
  button.addEventListener("click", () => sendKey(button.dataset.key));
}
