// Pictures in gfx/: whether the shell can draw a file, and uploads, each
// checked before it is kept.

import { changed, desktop, notKept, putFile } from "./desktop.js";
import { $, sizeText } from "./dom.js";
import { answer } from "./messages.js";

export const PICTURE = /^[A-Za-z0-9_-]{1,8}\.(bmp|ico)$/i;
const LARGEST_UPLOAD = 2 * 1024 * 1024;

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

// Keeps the pictures of `files` that the shell can draw, asking before one
// replaces another, and says which it kept and why it refused the others.
export async function uploadPictures(files, where) {
  const done = [];
  const refused = [];
  let lost = null;
  for (const file of files) {
    const name = file.name.toLowerCase();
    if (!PICTURE.test(file.name)) {
      refused.push(`${file.name} (a name of 1 to 8 letters, digits, - or _, then .bmp or .ico)`);
      continue;
    }
    if (file.size > LARGEST_UPLOAD) {
      refused.push(`${file.name} (larger than ${sizeText(LARGEST_UPLOAD)})`);
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const problem = pictureProblem(bytes);
    if (problem) {
      refused.push(`${file.name} (${problem})`);
      continue;
    }
    if (desktop.has(`gfx/${name}`) && !window.confirm(`gfx/${name} exists. Replace it with the file uploaded?`)) {
      refused.push(`${file.name} (you kept the one there)`);
      continue;
    }
    lost = (await putFile(`gfx/${name}`, bytes)) || lost;
    done.push(name);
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
