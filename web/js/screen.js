// The screen: the canvas the web host draws on, and the one that shows it
// scaled (all of the screen's drawing is here); its size and place beside or
// above the panel; full screen; capture; and which frame pixel a point of
// the view shows.

import { $, download, stamp } from "./dom.js";
import { Module, screen } from "./machine.js";
import { answer } from "./messages.js";

// The picture as the web host draws it, one pixel a picture pixel; the
// screen (#screen) shows it scaled, in whole device pixels.
export const picture = document.createElement("canvas");
picture.width = 640;
picture.height = 480;
Module.canvas = picture;

// ---- Scale ----
//
// The screen is a 640 x 480 picture (320 x 200 is shown doubled, the text
// screen's 640 x 400 centred), sized in device pixels: a whole number of
// them per picture pixel where that fills at least four fifths of the
// largest size that fits, otherwise that largest size, drawn sharp: the
// picture enlarged by the next whole factor, then smoothed down to the
// size, so that every picture pixel is drawn alike and each edge is softened
// by at most one device pixel. "Whole pixels" (remembered) keeps to whole
// numbers always. The panel goes beside the screen or below it, whichever
// leaves the screen larger.
const WHOLE_ENOUGH = 0.8;
const WHOLE_ONLY = "tresko-whole-pixels";

let wholeOnly = false;
try {
  wholeOnly = localStorage.getItem(WHOLE_ONLY) === "1";
} catch (e) {
  // nothing remembered here
}

function fitOf(width, height) {
  const ratio = window.devicePixelRatio || 1;
  return Math.max(0, Math.min((width * ratio) / 640, (height * ratio) / 480));
}

// Device pixels a picture pixel for a room that fits `fit`.
function scaleFor(fit, whole = wholeOnly) {
  const floor = Math.floor(fit);
  if (floor < 1) return Math.max(fit, 0.1);
  return whole || floor >= WHOLE_ENOUGH * fit ? floor : fit;
}

const px = (name) => parseFloat(getComputedStyle($("page")).getPropertyValue(name)) || 0;

// The bar's height at a width (it wraps).
function barHeight(width) {
  const bar = $("bar");
  bar.style.width = `${Math.max(width, 0)}px`;
  const height = bar.offsetHeight;
  bar.style.width = "";
  return height;
}

// Where the screen, its bar and the panel go in a view of vw x vh CSS
// pixels: the place that gives the screen the most room while the panel
// keeps some and the screen takes at least half the view's width or height;
// in a view too small for that, the bar goes into the panel and the screen
// takes the room beside or above the two.
function placeFor(vw, vh, rem, folded) {
  const tight = vw < 600 || vh < 420;
  const gap = tight ? 6 : 12;
  const ring = 2 * px("--ring");
  const head = 2.6 * rem; // the folded panel: its heading
  const places = [];
  {
    const panel = Math.round(Math.min(folded ? 12 * rem : Math.min(Math.max(vw - 684, 18 * rem), 24 * rem), vw * 0.45));
    const width = vw - 3 * gap - panel;
    const height = vh - 2 * gap - barHeight(width) - 6;
    places.push({ name: "beside", tight, panel, width, height });
  }
  {
    const panel = Math.round(folded ? head : Math.min(16 * rem, vh * 0.4));
    const width = vw - 2 * gap;
    const height = vh - 3 * gap - panel - barHeight(width) - 6;
    places.push({ name: "below", tight, panel, width, height });
  }
  for (const p of places) p.fit = fitOf(p.width - ring, p.height - ring);
  const best = places[0].fit >= places[1].fit ? places[0] : places[1];
  // Too small for the screen, its bar and the panel apart: the bar goes
  // into the panel.
  const side = Math.floor(Math.min(vw * 0.62, ((vh - 2 * gap - ring) * 4) / 3 + ring));
  const stack = Math.floor(Math.min(vh * 0.62, ((vw - 2 * gap - ring) * 3) / 4 + ring));
  const sideFit = fitOf(side - ring, vh - 2 * gap - ring);
  const stackFit = fitOf(vw - 2 * gap - ring, stack - ring);
  const compact =
    sideFit >= stackFit
      ? { name: "side", tight: true, width: side, height: vh - 2 * gap, fit: sideFit }
      : { name: "stack", tight: true, width: vw - 2 * gap, height: stack, fit: stackFit };
  const big = (p) => p.fit > 0 && ((640 * p.fit) / devicePixelRatio >= vw / 2 || (480 * p.fit) / devicePixelRatio >= vh / 2);
  // A screen with less than a device pixel to each of its pixels loses
  // them, and in a small view (a phone held sideways) the bar's rows of
  // keys a finger hits leave the screen little: then the bar goes too,
  // where that gives the screen much more room.
  if (big(best) && ((best.fit >= 1 && !tight) || compact.fit < 1.25 * best.fit)) return best;
  return compact;
}

export function layout() {
  const page = $("page");
  const display = $("display");
  const bar = $("bar");
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
  const ratio = window.devicePixelRatio || 1;
  const full = document.fullscreenElement === display;
  const ring = 2 * px("--ring");
  let room;
  let place = null;
  if (full) {
    if (bar.parentElement !== display) $("stage").after(bar);
    // A wide display has room beside the screen for the bar, standing up.
    const dw = display.clientWidth - 16;
    const dh = display.clientHeight - 16;
    display.classList.remove("aside");
    const upright = { w: dw - ring, h: dh - barHeight(dw) - 6 - ring };
    const aside = 7.5 * rem; // the keys two abreast
    const beside = { w: dw - aside - 6 - ring, h: dh - ring };
    const wider = fitOf(beside.w, beside.h) > fitOf(upright.w, upright.h);
    display.classList.toggle("aside", wider);
    display.style.setProperty("--aside-width", `${aside}px`);
    room = wider ? beside : upright;
  } else {
    const vw = document.documentElement.clientWidth;
    const vh = document.documentElement.clientHeight;
    place = placeFor(vw, vh, rem, page.classList.contains("folded"));
    for (const name of ["beside", "below", "side", "stack"]) page.classList.toggle(name, place.name === name);
    page.classList.toggle("tight", place.tight);
    const compact = place.name === "side" || place.name === "stack";
    if (compact && bar.parentElement !== $("panel")) $("panel").prepend(bar);
    if (!compact && bar.parentElement !== display) $("stage").after(bar);
    if (place.panel) page.style.setProperty("--panel-width", `${place.panel}px`);
    page.style.setProperty("--screen-width", `${place.width}px`);
    page.style.setProperty("--screen-height", `${place.height}px`);
    room = { w: place.width - ring, h: place.height - ring };
  }
  // The screen as text goes over the screen's room.
  display.style.setProperty("--bar-space", bar.parentElement === display && !display.classList.contains("aside") ? `${bar.offsetHeight + 6}px` : "0px");
  const { scale, cw, ch } = screenSize(room, ratio);
  $("monitor").dataset.scale = String(scale);
  screen.style.width = `${cw / ratio}px`;
  screen.style.height = `${ch / ratio}px`;
  $("stage").style.height = place && place.name === "below" ? `${ch / ratio + ring}px` : "";
  // The picture in it, centred: 320 x 200 doubled, the text screen's 640 x 400 as it is.
  const k = scale * (picture.width <= 320 ? 2 : 1);
  const w = Math.round(picture.width * k);
  const h = Math.round(picture.height * k);
  if (screen.width !== cw || screen.height !== ch) unzoom();
  fitCanvas(cw, ch, { x: Math.floor((cw - w) / 2), y: Math.floor((ch - h) / 2), w, h });
  snap(ratio);
}

// Moves the screen by less than a device pixel onto whole ones: centred
// in its room, it may fall between two, and be drawn blurred.
function snap(ratio) {
  const monitor = $("monitor");
  monitor.style.left = "0px";
  monitor.style.top = "0px";
  const box = monitor.getBoundingClientRect();
  const by = (v) => (Math.round(v * ratio) - v * ratio) / ratio;
  monitor.style.left = `${by(box.left)}px`;
  monitor.style.top = `${by(box.top)}px`;
}

// The screen for a room of room.w x room.h CSS pixels: its scale (device
// pixels a picture pixel) and its canvas, cw x ch device pixels, which
// covers the 640 x 480 picture. The canvas's CSS size must come to a whole
// number of device pixels, or the browser stretches it by a fraction of a
// pixel: with 3 device pixels to a CSS pixel, a multiple of 3. So it may
// be up to that step less one larger than the picture, black there.
function screenSize(room, ratio) {
  const step = stepFor(ratio);
  const up = (v) => Math.ceil(v / step) * step;
  const fit = Math.max(
    0.05,
    Math.min((Math.floor(room.w * ratio) - (step - 1)) / 640, (Math.floor(room.h * ratio) - (step - 1)) / 480)
  );
  const scale = scaleFor(fit);
  if (Number.isInteger(scale)) return { scale, cw: up(640 * scale), ch: up(480 * scale) };
  const w = Math.floor(640 * fit);
  const h = Math.floor(480 * fit);
  return { scale: w / 640, cw: up(w), ch: up(h) };
}

// The fewest device pixels that make a whole number of 64ths of a CSS pixel
// (the browser's unit of layout).
function stepFor(ratio) {
  for (let n = 1; n <= 64; ++n) {
    const units = (n * 64) / ratio;
    if (Math.abs(units - Math.round(units)) < 1e-6) return n;
  }
  return 1;
}
Module.onScreenSize = layout;

$("whole").setAttribute("aria-pressed", String(wholeOnly));
$("whole").addEventListener("click", () => {
  wholeOnly = !wholeOnly;
  $("whole").setAttribute("aria-pressed", String(wholeOnly));
  try {
    localStorage.setItem(WHOLE_ONLY, wholeOnly ? "1" : "0");
  } catch (e) {
    // kept for this visit only
  }
  layout();
});

// ---- Drawing ----

const shown = screen.getContext("2d", { alpha: false });
const enlarged = document.createElement("canvas"); // the picture, a whole factor larger
const enlargedContext = enlarged.getContext("2d", { alpha: false });
let area = { x: 0, y: 0, w: 640, h: 480 }; // the device pixels of the screen's canvas the picture covers

// The screen's canvas holds exactly its device pixels, so each one is
// drawn once.
function fitCanvas(width, height, covered) {
  const same = screen.width === width && screen.height === height;
  if (same && ["x", "y", "w", "h"].every((key) => area[key] === covered[key])) return;
  area = covered;
  if (!same) {
    screen.width = width;
    screen.height = height;
  }
  shown.fillStyle = "#000";
  shown.fillRect(0, 0, width, height);
  draw(0, 0, picture.width, picture.height);
}

// Draws picture pixels [x0, x1) x [y0, y1) on the screen.
function draw(x0, y0, x1, y1) {
  const kx = area.w / picture.width;
  const ky = area.h / picture.height;
  // The device pixels the picture pixels touch, and one more all round,
  // which smoothing reaches.
  const left = area.x + Math.max(0, Math.floor(x0 * kx) - 1);
  const top = area.y + Math.max(0, Math.floor(y0 * ky) - 1);
  const right = area.x + Math.min(area.w, Math.ceil(x1 * kx) + 1);
  const bottom = area.y + Math.min(area.h, Math.ceil(y1 * ky) + 1);
  if (right <= left || bottom <= top) return;
  shown.save();
  shown.beginPath();
  shown.rect(left, top, right - left, bottom - top);
  shown.clip();
  const whole = Number.isInteger(kx) && Number.isInteger(ky);
  if (whole || kx < 1 || ky < 1) {
    shown.imageSmoothingEnabled = !whole;
    shown.drawImage(picture, area.x, area.y, area.w, area.h);
  } else {
    const m = Math.ceil(Math.max(kx, ky));
    if (enlarged.width !== picture.width * m || enlarged.height !== picture.height * m) {
      enlarged.width = picture.width * m;
      enlarged.height = picture.height * m;
      x0 = 0;
      y0 = 0;
      x1 = picture.width;
      y1 = picture.height;
    }
    enlargedContext.imageSmoothingEnabled = false;
    const w = x1 - x0;
    const h = y1 - y0;
    enlargedContext.drawImage(picture, x0, y0, w, h, x0 * m, y0 * m, w * m, h * m);
    shown.imageSmoothingEnabled = true;
    shown.imageSmoothingQuality = "low"; // bilinear: from less than twice the size, every edge one pixel soft
    shown.drawImage(enlarged, area.x, area.y, area.w, area.h);
  }
  shown.restore();
}

// Where the picture is on the view, in CSS pixels (for tests too).
function pictureBox() {
  const box = screen.getBoundingClientRect();
  const css = box.width / screen.width;
  return { left: box.left + area.x * css, top: box.top + area.y * css, width: area.w * css, height: area.h * css };
}
window.treskoPictureBox = () => ({ ...pictureBox(), pictureWidth: picture.width, pictureHeight: picture.height });

// ---- Zoom ----
//
// Two fingers zoom the screen in and pan it (its text is a few CSS pixels
// high on a phone); let go, the zoom settles on a whole factor, so that
// pixels stay whole. The screen stays inside its frame.
const LARGEST_ZOOM = 4;
let zoom = { z: 1, x: 0, y: 0 }; // scale, then translation in CSS pixels

function showZoom() {
  const w = screen.offsetWidth;
  const h = screen.offsetHeight;
  zoom.z = Math.min(Math.max(zoom.z, 1), LARGEST_ZOOM);
  const ratio = window.devicePixelRatio || 1;
  const whole = (v) => Math.round(v * ratio) / ratio; // on device pixels, as the screen is
  zoom.x = whole(Math.min(0, Math.max(zoom.x, w - w * zoom.z)));
  zoom.y = whole(Math.min(0, Math.max(zoom.y, h - h * zoom.z)));
  screen.style.transform = zoom.z === 1 ? "" : `translate(${zoom.x}px, ${zoom.y}px) scale(${zoom.z})`;
  $("unzoom").hidden = zoom.z === 1;
}

export const zoomed = () => zoom;

// Zooms to `z` and pans so that the point of the screen that was at
// (fromX, fromY) of the view is at (toX, toY).
export function zoomTo(z, fromX, fromY, toX, toY, start = zoom) {
  const box = $("monitor").getBoundingClientRect();
  // The canvas point (unzoomed CSS pixels) under the point where it began.
  const u = (fromX - box.left - start.x) / start.z;
  const v = (fromY - box.top - start.y) / start.z;
  zoom = { z, x: toX - box.left - u * z, y: toY - box.top - v * z };
  showZoom();
}

// Settles on the nearest whole factor, about the point (x, y) of the view.
export function settleZoom(x, y) {
  const z = Math.round(zoom.z);
  if (z !== zoom.z) zoomTo(Math.max(1, z), x, y, x, y);
}

function unzoom() {
  zoom = { z: 1, x: 0, y: 0 };
  showZoom();
}
$("unzoom").addEventListener("click", unzoom);

const drawnListeners = [];

// `listener` is called after every change of the picture.
export function onDrawn(listener) {
  drawnListeners.push(listener);
}

Module.onScreenDrawn = (x0, y0, x1, y1) => {
  draw(x0, y0, x1, y1);
  for (const listener of drawnListeners) listener();
};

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
  const box = pictureBox();
  return [
    Math.floor(((clientX - box.left) * picture.width) / box.width),
    Math.floor(((clientY - box.top) * picture.height) / box.height),
  ];
}

// The host's canvas holds the picture as the screen shows it, pointer
// included, one pixel a picture pixel.
$("capture").addEventListener("mousedown", (event) => event.preventDefault());
$("capture").addEventListener("click", () => {
  picture.toBlob((blob) => {
    if (!blob) {
      answer("bar-answer", "The screen could not be captured.", true);
      return;
    }
    const name = `tresko-${stamp()}.png`;
    download(name, blob);
    answer("bar-answer", `Captured the screen as ${name}.`);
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
    answer("bar-answer", `Full screen is not available here: ${e.message || e}`, true);
  }
});
