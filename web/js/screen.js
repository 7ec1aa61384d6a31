// The screen: the canvas the web host draws on, its size and place beside
// or above the panel, full screen, capture, and which frame pixel a point
// of the view shows.

import { $, download, stamp } from "./dom.js";
import { Module, screen } from "./machine.js";
import { note } from "./messages.js";

// The screen is a 640 x 480 picture (320 x 200 is shown doubled, the text
// screen's 640 x 400 centred), sized in device pixels: a whole number of
// them per picture pixel, crisp, while that fills at least four fifths of
// the largest size that fits; otherwise that largest size. The panel goes
// beside the screen or below it, whichever leaves the screen larger.
const WHOLE_ENOUGH = 0.8;

function fitOf(width, height) {
  const ratio = window.devicePixelRatio || 1;
  return Math.min((width * ratio) / 640, (height * ratio) / 480);
}

export function layout() {
  const page = $("page");
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
  const view = document.documentElement;
  const vw = view.clientWidth;
  const vh = view.clientHeight;
  const full = document.fullscreenElement === $("display");
  const folded = page.classList.contains("folded");
  let width;
  let height;
  if (full) {
    width = $("display").clientWidth - 16;
    height = $("display").clientHeight - 16 - $("bar").offsetHeight - 6;
  } else {
    const panel = folded ? 12 * rem : Math.min(Math.max(vw - 684, 18 * rem), 24 * rem);
    const bar = Math.max($("bar").offsetHeight, 32);
    const besideFit = fitOf(vw - panel - 36, vh - 24 - bar - 6);
    const belowPanel = folded ? 3 * rem : Math.min(16 * rem, vh * 0.4);
    const belowFit = fitOf(vw - 16, vh - 16 - bar - 6 - 8 - belowPanel);
    const mode = besideFit >= belowFit ? "beside" : "below";
    page.classList.toggle("beside", mode === "beside");
    page.classList.toggle("below", mode === "below");
    page.style.setProperty("--panel-width", `${panel}px`);
    const barNow = $("bar").offsetHeight;
    if (mode === "beside") {
      width = vw - panel - 36;
      height = vh - 24 - barNow - 6;
    } else {
      width = vw - 16;
      height = vh - 16 - barNow - 6 - 8 - belowPanel;
    }
  }
  const ratio = window.devicePixelRatio || 1;
  const fit = Math.max(fitOf(width, height), 0.25);
  const whole = Math.floor(fit);
  const scale = whole >= 1 && whole >= WHOLE_ENOUGH * fit ? whole : fit;
  const monitor = $("monitor");
  const mw = Math.round(640 * scale) / ratio;
  const mh = Math.round(480 * scale) / ratio;
  monitor.style.width = `${mw}px`;
  monitor.style.height = `${mh}px`;
  monitor.dataset.scale = String(scale);
  const k = scale * (screen.width <= 320 ? 2 : 1);
  screen.style.width = `${Math.round(screen.width * k) / ratio}px`;
  screen.style.height = `${Math.round(screen.height * k) / ratio}px`;
  $("stage").style.height = page.classList.contains("below") && !full ? `${mh}px` : "";
}
Module.onScreenSize = layout;

window.addEventListener("resize", layout);
document.addEventListener("fullscreenchange", () => {
  $("fullscreen").textContent = document.fullscreenElement ? "Leave full screen" : "Full screen";
  layout();
});
if ("ResizeObserver" in window) {
  let queued = false;
  new ResizeObserver(() => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(() => {
      queued = false;
      layout();
    });
  }).observe($("bar"));
}

// The frame pixel under a point of the view.
export function framePoint(clientX, clientY) {
  const box = screen.getBoundingClientRect();
  return [
    Math.floor(((clientX - box.left) * screen.width) / box.width),
    Math.floor(((clientY - box.top) * screen.height) / box.height),
  ];
}

// The canvas holds the picture as the screen shows it, pointer included,
// one pixel a picture pixel.
$("capture").addEventListener("mousedown", (event) => event.preventDefault());
$("capture").addEventListener("click", () => {
  screen.toBlob((blob) => {
    if (!blob) {
      note("The screen could not be captured.", true);
      return;
    }
    const name = `tresko-${stamp()}.png`;
    download(name, blob);
    note(`Captured the screen as ${name}.`);
  }, "image/png");
});

if (!document.fullscreenEnabled) $("fullscreen").hidden = true;
$("fullscreen").addEventListener("click", async () => {
  if (document.fullscreenElement) {
    await document.exitFullscreen().catch(() => {});
    return;
  }
  try {
    await $("display").requestFullscreen();
    // Escape is the shell's: holding it leaves full screen.
    if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(["Escape"]).catch(() => {});
    screen.focus();
  } catch (e) {
    note(`Full screen is not available here: ${e.message || e}`, true);
  }
});
