// Mouse, touch and keys on the screen, and the on-screen keys: each reaches
// the machine through the web host's calls (web_pointer, web_button,
// web_key).

import { $ } from "./dom.js";
import { Module, machine, screen } from "./machine.js";
import { answer } from "./messages.js";
import { framePoint, settleZoom, zoomed, zoomTo } from "./screen.js";

const LONG_PRESS = 500; // milliseconds: a touch held this long is the right button
const TAP_SLOP = 10; // CSS pixels a tap may wander
const BUTTONS = { 0: 1, 2: 2, 1: 4 };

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
// fingers, is the right button. Two fingers that move apart, together or
// along zoom and pan the screen instead.
let touch = null;

function clickAt(button) {
  Module._web_button(1, button);
  setTimeout(() => Module._web_button(0, button), 50);
}

function touchPoint(t) {
  if (machine.ready) Module._web_pointer(...framePoint(t.clientX, t.clientY));
}

// The two fingers' distance and middle.
function spread(touches) {
  const [a, b] = touches;
  return { d: Math.hypot(a.clientX - b.clientX, a.clientY - b.clientY), x: (a.clientX + b.clientX) / 2, y: (a.clientY + b.clientY) / 2 };
}

screen.addEventListener("touchstart", (event) => {
  if (event.cancelable) event.preventDefault();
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
    if (event.touches.length === 2 && !touch.pinch) {
      clearTimeout(touch.timer);
      touch.pinch = { ...spread(event.touches), start: { ...zoomed() } };
    }
  }
});
screen.addEventListener("touchmove", (event) => {
  if (event.cancelable) event.preventDefault();
  if (!touch) return;
  if (touch.pinch && event.touches.length >= 2) {
    const now = spread(event.touches);
    const p = touch.pinch;
    if (!touch.zooming && (Math.abs(now.d - p.d) > TAP_SLOP || Math.hypot(now.x - p.x, now.y - p.y) > TAP_SLOP)) {
      touch.zooming = true;
    }
    if (touch.zooming) zoomTo((p.start.z * now.d) / Math.max(p.d, 1), p.x, p.y, now.x, now.y, p.start);
    p.last = now;
    return;
  }
  for (const t of event.changedTouches) {
    if (t.identifier !== touch.id || touch.pinch) continue;
    if (!touch.moved && Math.hypot(t.clientX - touch.x, t.clientY - touch.y) > TAP_SLOP) {
      touch.moved = true;
      clearTimeout(touch.timer);
    }
    if (touch.moved) touchPoint(t);
  }
});
const touchEnd = (event) => {
  if (event.cancelable) event.preventDefault();
  if (!touch) return;
  if (event.touches.length > 0) return;
  clearTimeout(touch.timer);
  if (touch.zooming) {
    settleZoom(touch.pinch.last.x, touch.pinch.last.y);
  } else if (event.type === "touchend" && !touch.moved && !touch.long && machine.ready) {
    clickAt(touch.fingers > 1 ? 2 : 1);
  }
  touch = null;
};
screen.addEventListener("touchend", touchEnd);
screen.addEventListener("touchcancel", touchEnd);

function sendKey(key) {
  if (machine.ready) Module.ccall("web_key", "number", ["string", "number", "number"], [key, 0, 0]);
}

// Shift+Tab is the page's own key: the keyboard goes back to the page.
screen.addEventListener("keydown", (event) => {
  if (event.key === "Tab" && event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey) {
    event.preventDefault();
    document.querySelector("#tools button:not([hidden])").focus();
    return;
  }
  if (!machine.ready || event.isComposing || event.metaKey) return;
  const ctrl = event.ctrlKey && !event.altKey ? 1 : 0;
  const repeat = event.repeat ? 1 : 0;
  if (Module.ccall("web_key", "number", ["string", "number", "number"], [event.key, ctrl, repeat])) {
    event.preventDefault();
  }
});

// The keys on the page keep the keyboard where it was.
for (const button of document.querySelectorAll("#keys button")) {
  button.addEventListener("mousedown", (event) => event.preventDefault());
  if (button.dataset.key !== "Escape") button.addEventListener("click", () => sendKey(button.dataset.key));
}

// Escape ends the shell, and a start costs seconds: the on-screen Esc
// takes a press held for a moment (it fills as it is held), or, from the
// keyboard, a yes to a question.
const HOLD = 600; // milliseconds
const escape = document.querySelector("#keys button[data-key=Escape]");
let held = null;

function letGo() {
  if (!held) return;
  clearInterval(held.timer);
  escape.classList.remove("holding");
  escape.style.removeProperty("--held");
  held = null;
}

escape.addEventListener("pointerdown", (event) => {
  if (event.button !== 0) return;
  escape.setPointerCapture?.(event.pointerId);
  letGo();
  const start = performance.now();
  held = { done: false };
  escape.classList.add("holding");
  held.timer = setInterval(() => {
    const part = Math.min((performance.now() - start) / HOLD, 1);
    escape.style.setProperty("--held", `${Math.round(part * 100)}%`);
    if (part >= 1 && !held.done) {
      held.done = true;
      sendKey("Escape");
    }
  }, 30);
});
escape.addEventListener("pointerup", () => {
  if (held && !held.done) answer("bar-answer", "Hold Esc a moment to end the shell.");
  letGo();
});
escape.addEventListener("pointercancel", letGo);
escape.addEventListener("contextmenu", (event) => event.preventDefault());
escape.addEventListener("click", (event) => {
  // A click from the keyboard (Enter or Space) has no pointer behind it.
  if (event.detail !== 0) return;
  if (window.confirm("Send Escape to the shell? It ends the shell.")) sendKey("Escape");
});
