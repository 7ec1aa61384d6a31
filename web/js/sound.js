// The beep: browsers let a page sound only after a click, a touch or a
// key, so the audio the web host beeps on (Module.treskoAudio) is made at
// the first; and Mute, remembered, which keeps it silent.

import { $ } from "./dom.js";
import { Module } from "./machine.js";

const MUTED = "tresko-muted";
let muted = false;
try {
  muted = localStorage.getItem(MUTED) === "1";
} catch (e) {
  // nothing remembered here
}

function showMute() {
  $("mute").setAttribute("aria-pressed", String(muted));
}
showMute();

function allowSound() {
  if (muted || (navigator.userActivation && !navigator.userActivation.isActive)) return;
  try {
    if (!Module.treskoAudio) Module.treskoAudio = new AudioContext();
    if (Module.treskoAudio.state === "suspended") Module.treskoAudio.resume().catch(() => {});
  } catch (e) {
    // no sound, no beep
  }
}
// After the input's own handlers: making the audio takes a while (some 35
// ms), and the first input should reach the machine when it came.
let soundDue = false;
function allowSoundSoon() {
  if (soundDue || (Module.treskoAudio && Module.treskoAudio.state === "running")) return;
  soundDue = true;
  setTimeout(() => {
    soundDue = false;
    allowSound();
  }, 0);
}
for (const kind of ["pointerdown", "pointerup", "keydown", "touchend", "click"]) window.addEventListener(kind, allowSoundSoon, true);

// The host beeps only while the audio runs.
$("mute").addEventListener("click", () => {
  muted = !muted;
  try {
    localStorage.setItem(MUTED, muted ? "1" : "0");
  } catch (e) {
    // for this visit only
  }
  if (muted && Module.treskoAudio) Module.treskoAudio.suspend().catch(() => {});
  showMute();
  if (!muted) allowSound();
});
