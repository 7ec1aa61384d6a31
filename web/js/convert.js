// A picture the shell would draw otherwise than it looks, or one that is no
// BMP at all: offered in the display's 16 colours, with a preview, before it
// is kept, or kept as it is after a warning. The 4-bit BMP is the one
// tresko --picture makes (web_pictures.cpp, the same code); the browser
// decodes PNG, JPEG and GIF files to pixels for it.

import { desktop } from "./desktop.js";
import { $, sizeText } from "./dom.js";
import { Module } from "./machine.js";
import { reveal } from "./messages.js";
import { currentMode } from "./settings.js";

export const LARGEST_KEPT = 2 * 1024 * 1024; // a picture file kept in gfx/
const LARGEST_PIXELS = 1 << 25; // as tresko --picture reads
const DITHERS = { none: 0, ordered: 1, diffusion: 2 };
const STEM = /^[A-Za-z0-9_-]{1,8}$/;

const said = (at) => Module.UTF8ToString(at);

function put(bytes) {
  const at = Module._web_picture_buffer(bytes.length); // first: the memory may grow
  Module.HEAPU8.set(bytes, at);
}

// How the shell draws the BMP or icon file `bytes` otherwise than it
// looks, each reason following the file's name; none when it draws as it
// looks.
export function drawsOtherwise(bytes) {
  put(bytes);
  return said(Module._web_picture_otherwise(bytes.length)).split("\n").filter(Boolean);
}

// The pixels of a picture the browser reads: { width, height, rgba }.
export async function pixelsOf(bytes) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(new Blob([bytes]), { colorSpaceConversion: "none", premultiplyAlpha: "none" });
  } catch (e) {
    throw new Error("it is no picture this browser reads");
  }
  try {
    const { width, height } = bitmap;
    if (width * height > LARGEST_PIXELS) {
      throw new Error(`${width} x ${height} pixels is more than the ${LARGEST_PIXELS} a picture may have`);
    }
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    return { width, height, rgba: context.getImageData(0, 0, width, height).data };
  } finally {
    bitmap.close();
  }
}

// The 4-bit BMP of `source` (a BMP or icon file's bytes as { file, width,
// height }, or pixels as pixelsOf gives them) at a size (0 x 0: its own),
// or throws why it cannot be made.
export function make(source, width, height, dither) {
  let length;
  if (source.file) {
    put(source.file);
    length = Module._web_picture_make(source.file.length, 0, 0, width, height, DITHERS[dither]);
  } else {
    put(source.rgba);
    length = Module._web_picture_make(0, source.width, source.height, width, height, DITHERS[dither]);
  }
  if (!length) throw new Error(said(Module._web_picture_said()));
  const at = Module._web_picture_made();
  return Module.HEAPU8.slice(at, at + length);
}

// The width and height of a BMP file.
export const sizeOf = (bmp) => {
  const view = new DataView(bmp.buffer, bmp.byteOffset, bmp.byteLength);
  return [view.getInt32(18, true), view.getInt32(22, true)];
};

// A name for gfx/ made of a file's: 1 to 8 letters, digits, - or _.
export function stemOf(fileName) {
  const stem = fileName
    .replace(/\.[^.]*$/, "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/^-+/, "")
    .slice(0, 8)
    .replace(/-+$/, "");
  return stem || "picture";
}

// The sizes offered for a picture of w x h: its own, fitted into the
// screen of the settings' mode, the screen's, an icon's; and the one chosen
// first (its own where it fits the screen).
function sizesFor(w, h) {
  const [sw, sh] = currentMode() === 7 ? [320, 200] : [640, 480];
  const k = Math.min(sw / w, sh / h);
  const fit = [Math.max(1, Math.round(w * k)), Math.max(1, Math.round(h * k))];
  const sizes = [
    [`0x0`, `Its own, ${w} x ${h}`],
    [`${fit[0]}x${fit[1]}`, `Fitted into the screen, ${fit[0]} x ${fit[1]}`],
    [`${sw}x${sh}`, `The screen's, ${sw} x ${sh}`],
    ["32x32", "An icon's, 32 x 32"],
  ];
  const seen = new Set([`${w}x${h}`]);
  const offered = sizes.filter(([value], i) => i === 0 || (!seen.has(value) && seen.add(value)));
  return { offered, first: w <= sw && h <= sh ? "0x0" : offered[1][0] };
}

// Draws a 4-bit BMP as FourBitBmp writes one (its palette the display's
// colours, rows from the bottom) on the preview, a whole number of display
// pixels to each of its pixels, as many as fit (up to 8).
function preview(bmp) {
  const [w, h] = sizeOf(bmp);
  const canvas = $("convert-preview");
  canvas.width = w;
  canvas.height = h;
  const context = canvas.getContext("2d");
  const image = context.createImageData(w, h);
  const row = Math.ceil(w / 8) * 4;
  const rowsAt = 14 + 40 + 16 * 4;
  for (let y = 0; y < h; ++y) {
    const from = rowsAt + (h - 1 - y) * row;
    for (let x = 0; x < w; ++x) {
      const index = (bmp[from + (x >> 1)] >> (x & 1 ? 0 : 4)) & 15;
      const to = 4 * (y * w + x);
      image.data[to] = bmp[54 + 4 * index + 2];
      image.data[to + 1] = bmp[54 + 4 * index + 1];
      image.data[to + 2] = bmp[54 + 4 * index];
      image.data[to + 3] = 255;
    }
  }
  context.putImageData(image, 0, 0);
  const ratio = window.devicePixelRatio || 1;
  const form = getComputedStyle($("convert"));
  const room = $("convert").clientWidth - parseFloat(form.paddingLeft) - parseFloat(form.paddingRight) - 2;
  const scale = Math.max(1, Math.min(8, Math.floor((room * ratio) / w), Math.floor((240 * ratio) / h)));
  canvas.style.width = `${(w * scale) / ratio}px`;
  canvas.style.height = `${(h * scale) / ratio}px`;
  canvas.setAttribute("aria-label", `The picture as the shell will draw it: ${w} x ${h} pixels in its 16 colours`);
}

let offer = null; // the offer shown: its picture, the answer it waits for

function render() {
  const [width, height] = $("convert-size").value.split("x").map(Number);
  $("convert-failed").textContent = "";
  try {
    offer.made = make(offer.source, width, height, $("convert-dither").value);
    if (offer.made.length > LARGEST_KEPT) {
      const size = sizeText(offer.made.length);
      throw new Error(`at this size it is ${size}, more than the ${sizeText(LARGEST_KEPT)} a picture may have here: choose a smaller size`);
    }
    preview(offer.made);
  } catch (e) {
    offer.made = null;
    $("convert-failed").textContent = `It cannot be converted: ${e.message}.`;
  }
  $("convert-view").hidden = !offer.made;
  $("convert-keep").disabled = !offer.made;
}

function close(kept) {
  const done = offer.done;
  offer = null;
  $("convert").hidden = true;
  $("convert-preview").width = 0;
  $("upload-button").focus();
  done(kept);
}

// Offers `file` (its `bytes` a picture of `source`, as make takes it, its
// size unknown where make cannot read it) converted, and kept as it is
// where `keepAs` names its extension (".bmp", ".ico"); `reasons` say why it
// does not draw as it looks. Resolves to what is kept, { path, bytes,
// converted (its size), asIs }, or null when the user cancels.
export function offerConversion(file, bytes, source, reasons, keepAs) {
  $("convert-title").textContent = `Converting ${file.name}?`;
  $("convert-why").replaceChildren(
    ...reasons.map((why) => {
      const item = document.createElement("li");
      item.textContent = `${file.name} ${why}.`;
      return item;
    })
  );
  $("convert-name").value = stemOf(file.name);
  $("convert-name-why").textContent = "";
  $("convert-as-is").hidden = !keepAs;
  $("convert-warning").hidden = !keepAs;
  $("convert-ext").textContent = keepAs === ".ico" ? ".bmp (.ico kept as it is)" : ".bmp";
  $("convert-dither").value = "diffusion";
  $("convert").hidden = false;
  const section = $("convert").closest("details");
  if (section) section.open = true;
  if ($("page").classList.contains("folded")) $("fold").click();
  return new Promise((done) => {
    offer = { file, bytes, source, keepAs, done, made: null };
    const sizes = source.width ? sizesFor(source.width, source.height) : { offered: [["0x0", "Its own"]], first: "0x0" };
    $("convert-size").replaceChildren(
      ...sizes.offered.map(([value, text]) => {
        const option = document.createElement("option");
        option.value = value;
        option.textContent = text;
        return option;
      })
    );
    $("convert-size").value = sizes.first;
    render();
    // Its top in view, where the panel is too small for all of it.
    (offer.made ? $("convert-keep") : $("convert-cancel")).focus({ preventScroll: true });
    reveal($("convert"));
  });
}

// The name typed, as a path in gfx/ with `ext`, or null after saying why
// it will not do.
function chosen(ext) {
  const stem = $("convert-name").value.trim();
  const why = (text) => {
    $("convert-name-why").textContent = text;
    $("convert-name").focus();
    return null;
  };
  if (!STEM.test(stem)) return why("A name is 1 to 8 letters, digits, - or _.");
  const path = `gfx/${stem.toLowerCase()}${ext}`;
  if (desktop.has(path) && !window.confirm(`${path} exists. Replace it with the picture uploaded?`)) {
    return why(`${path} is kept as it is: give another name.`);
  }
  return path;
}

// Another upload takes the place of an offer left open.
export function cancelOffer() {
  if (offer) close(null);
}

$("convert").addEventListener("submit", (event) => {
  event.preventDefault();
  if (!offer || !offer.made) return;
  const path = chosen(".bmp");
  if (path) close({ path, bytes: offer.made, converted: sizeOf(offer.made), asIs: false });
});
$("convert-as-is").addEventListener("click", () => {
  const path = offer && chosen(offer.keepAs);
  if (path) close({ path, bytes: offer.bytes, converted: null, asIs: true });
});
$("convert-cancel").addEventListener("click", () => offer && close(null));
$("convert").addEventListener("keydown", (event) => {
  if (event.key === "Escape" && offer) {
    event.preventDefault();
    close(null);
  }
});
$("convert-size").addEventListener("change", () => offer && render());
$("convert-dither").addEventListener("change", () => offer && render());
$("convert-name").addEventListener("input", () => {
  $("convert-name-why").textContent = "";
});
