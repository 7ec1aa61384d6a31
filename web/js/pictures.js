// Pictures in gfx/: whether the shell can draw a file, and uploads, each
// checked before it is kept (and offered converted, convert.js).

import { cancelOffer, drawsOtherwise, LARGEST_KEPT, make, offerConversion, pixelsOf, sizeOf } from "./convert.js";
import { changed, desktop, notKept, putFile } from "./desktop.js";
import { $, sizeText } from "./dom.js";
import { machine } from "./machine.js";
import { answer } from "./messages.js";

export const PICTURE = /^[A-Za-z0-9_-]{1,8}\.(bmp|ico)$/i;
const LARGEST_FILE = 32 * 1024 * 1024; // a picture to convert
// The files taken for pictures where files of any kind come (drop.js).
export const isPicture = (file) => /\.(bmp|dib|ico|png|jpe?g|gif|webp|avif)$/i.test(file.name) || /^image\//.test(file.type);

// Why the shell could not draw a picture file, or null: it draws
// uncompressed BMP files and icon files of 4, 8 or 24 bits a pixel.
export function pictureProblem(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at) => view.getUint16(at, true);
  const u32 = (at) => view.getUint32(at, true);
  const size = bytes.length;
  const image = (at, dataAt, icon) => {
    if (at + 40 > size) return "its picture header is cut short";
    if (bytes[at] === 0x89 && bytes[at + 1] === 0x50) return "it holds a PNG picture, which the shell does not draw";
    const width = view.getInt16(at + 4, true);
    let height = view.getInt16(at + 8, true);
    const bits = u16(at + 14);
    if (![4, 8, 24].includes(bits)) return `it has ${bits} bits a pixel; the shell draws 4, 8 or 24`;
    if (u32(at + 16) !== 0) return "it is compressed; the shell draws uncompressed pictures only";
    if (icon) height = Math.trunc(height / 2);
    if (width <= 0 || height <= 0) return "it has no rows the shell draws (no width or height, or rows stored top down)";
    const rowBytes = bits === 4 ? Math.ceil(width / 2) : (bits / 8) * width;
    const row = Math.ceil(rowBytes / 4) * 4;
    const palette = bits <= 8 ? 4 << bits : 0;
    const first = bits === 4 || icon ? at + 40 + palette : dataAt;
    if (first + row * height > size) return "its pixel rows are cut short";
    return null;
  };
  if (size < 6) return "it is too short to be a picture";
  if (bytes[0] === 0x42 && bytes[1] === 0x4d) {
    if (size < 54) return "its header is cut short";
    return image(14, u32(10), false);
  }
  if (u16(0) !== 0 || u16(2) !== 1) return "it is neither a BMP file nor an icon file";
  const count = u16(4);
  if (count === 0) return "the icon file holds no picture";
  if (6 + 16 * count > size) return "the icon file's list of pictures is cut short";
  for (let k = 0; k < count; ++k) {
    const problem = image(u32(6 + 16 * k + 12), 0, true);
    if (problem) return count > 1 ? `its picture ${k + 1}: ${problem}` : problem;
  }
  return null;
}

// What becomes of one picture file: { kept: { path, bytes, converted } },
// or { refused: why }. One the shell draws as it looks is kept as it is;
// any other picture is offered converted first.
async function take(file) {
  if (file.size > LARGEST_FILE) return { refused: `larger than ${sizeText(LARGEST_FILE)}` };
  if (!machine.ready) return { refused: "the page is still loading: upload it again in a moment" };
  const bytes = new Uint8Array(await file.arrayBuffer());
  const problem = pictureProblem(bytes);
  const reasons = drawsOtherwise(bytes);
  if (!problem && reasons.length === 0) {
    const path = `gfx/${file.name.toLowerCase()}`;
    if (!PICTURE.test(file.name)) return { refused: "a name of 1 to 8 letters, digits, - or _, then .bmp or .ico" };
    if (bytes.length > LARGEST_KEPT) return { refused: `larger than ${sizeText(LARGEST_KEPT)}` };
    if (desktop.has(path) && !window.confirm(`${path} exists. Replace it with the file uploaded?`)) {
      return { refused: "you kept the one there" };
    }
    return { kept: { path, bytes, converted: null } };
  }
  // A BMP or icon file is read as tresko --picture reads it; an icon of PNG
  // pictures, and any other file, by the browser.
  const ext = bytes[0] === 0x42 && bytes[1] === 0x4d ? ".bmp" : bytes[0] === 0 && bytes[1] === 0 && bytes[2] === 1 ? ".ico" : null;
  let source = null;
  let why = "it is no picture this browser reads";
  if (ext) {
    try {
      const [width, height] = sizeOf(make({ file: bytes }, 0, 0, "none"));
      source = { file: bytes, width, height };
    } catch (e) {
      why = e.message;
    }
  }
  if (!source && ext !== ".bmp") {
    try {
      source = await pixelsOf(bytes);
    } catch (e) {
      if (!ext) why = e.message;
    }
  }
  const keepAs = !problem && bytes.length <= LARGEST_KEPT ? ext : null;
  // The shell's reason for a BMP or icon file it cannot read, the browser's
  // for any other file.
  if (!source && !keepAs) return { refused: problem && (ext || /\.(bmp|ico)$/i.test(file.name)) ? problem : why };
  const kept = await offerConversion(file, bytes, source || { file: bytes }, reasons, keepAs);
  return kept ? { kept } : { refused: "you cancelled" };
}

// Keeps the pictures of `files`, each as take says, and says which it kept
// and why it refused the others. One upload or drop at a time, as one may
// wait for an answer.
let uploads = Promise.resolve();

export function uploadPictures(files, where) {
  cancelOffer();
  uploads = uploads.then(() => upload(files, where));
  return uploads;
}

async function upload(files, where) {
  const done = [];
  const refused = [];
  let lost = null;
  for (const file of files) {
    let kept, why;
    try {
      ({ kept, refused: why } = await take(file));
    } catch (e) {
      why = `it could not be read: ${e.message || e}`;
    }
    if (!kept) {
      refused.push(`${file.name} (${why})`);
      continue;
    }
    lost = (await putFile(kept.path, kept.bytes)) || lost;
    const name = kept.path.slice("gfx/".length);
    if (kept.converted) done.push(`${name} (${file.name} in the shell's 16 colours, ${kept.converted.join(" x ")})`);
    else if (kept.asIs) done.push(`${name} (as it is: it draws otherwise than it looks)`);
    else done.push(name);
  }
  changed();
  let text = done.length ? `Uploaded ${done.join(", ")}; the shell shows them when it starts again.` : "";
  if (refused.length) text += ` Not uploaded: ${refused.join("; ")}.`;
  if (lost) text = `${text} ${notKept(done.join(", "), lost)}`;
  answer(where, text.trim(), refused.length > 0 || lost !== null);
}

$("upload-button").addEventListener("click", () => $("upload").click());
$("upload").addEventListener("change", async (event) => {
  const files = [...event.target.files];
  event.target.value = "";
  await uploadPictures(files, "pictures-answer");
});
