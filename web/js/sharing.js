// Sharing the desktop: as a ZIP file, which is also a start directory for
// tresko (export and import), and as a link that carries a small one.

import { bundled, bundledIni, changed, desktop, INI, namesIn, notKept, replaceDesktop, SCRIPT_NAME, SMALL_BUNDLE } from "./desktop.js";
import { $, download, sizeText, stamp } from "./dom.js";
import { forgetEdits } from "./editor.js";
import { answer } from "./messages.js";
import { PICTURE, pictureProblem } from "./pictures.js";
import { beforeFirstStart, startAgain } from "./sessions.js";
import { currentMode, fillSettings, readSettings } from "./settings.js";
import { makeZip, readZip } from "./zip.js";

const LARGEST_IMPORT = 16 * 1024 * 1024; // a desktop, unpacked

$("export").addEventListener("click", async () => {
  const files = [];
  files.push([INI, desktop.get(INI) || bundledIni()]);
  for (const folder of ["desk", "gfx"]) {
    for (const name of namesIn(folder)) files.push([`${folder}/${name}`, desktop.get(`${folder}/${name}`)]);
  }
  files.push(["tmp/", new Uint8Array(0)]);
  const name = `tresko-desktop-${stamp()}.zip`;
  download(name, await makeZip(files));
  answer("desktop-answer", `Exported your desktop as ${name}: a start directory, to import here or anywhere else.`);
});

// The desktop a ZIP file's files make: tresko.ini, desk/ and gfx/ (also
// inside one folder), as a map of paths. Anything else is left out (its
// names in `left`); a file the shell could not use refuses the whole.
function desktopOf(files, left) {
  const tops = new Set(files.map(([n]) => n.split("/")[0]));
  if (tops.size === 1 && files.every(([n]) => n.includes("/")) && !["desk", "gfx"].includes([...tops][0])) {
    const top = [...tops][0].length + 1;
    files = files.map(([n, b]) => [n.slice(top), b]);
  }
  const taken = new Map();
  for (const [name, bytes] of files) {
    const [folder, leaf, ...deeper] = name.split("/");
    if (name === INI) {
      readSettings(bytes);
      taken.set(INI, bytes);
    } else if (folder === "desk" && leaf && !deeper.length && !leaf.startsWith(".")) {
      if (!SCRIPT_NAME.test(leaf)) throw new Error(`desk/${leaf} is no name the page keeps (up to 8 letters, digits, - or _, a dot and 3 more)`);
      taken.set(`desk/${leaf.toLowerCase()}`, bytes);
    } else if (folder === "gfx" && leaf && !deeper.length && !leaf.startsWith(".")) {
      if (!PICTURE.test(leaf)) throw new Error(`gfx/${leaf} is no picture name (up to 8 letters, digits, - or _, then .bmp or .ico)`);
      const problem = pictureProblem(bytes);
      if (problem) throw new Error(`gfx/${leaf}: ${problem}`);
      taken.set(`gfx/${leaf.toLowerCase()}`, bytes);
    } else if (folder !== "tmp" && !name.startsWith(".")) {
      left.push(name);
    }
  }
  if (!taken.has("desk/boot.txt")) throw new Error("it has no desk/boot.txt, the script the shell starts with");
  if (!taken.has(INI)) taken.set(INI, bundledIni());
  return taken;
}

const countOf = (taken) => {
  const scripts = [...taken.keys()].filter((p) => p.startsWith("desk/")).length;
  const pictures = [...taken.keys()].filter((p) => p.startsWith("gfx/")).length;
  return `${scripts} scripts, ${pictures} pictures and its settings`;
};

// Puts `taken` in place of the desktop, and says `done`; false when the
// browser did not keep it.
async function takeDesktop(taken, what, where, done) {
  const lost = await replaceDesktop(taken);
  forgetEdits();
  changed();
  fillSettings();
  if (lost) answer(where, notKept(what, lost), true);
  else answer(where, done);
  return !lost;
}

// A desktop from a ZIP file, after asking.
async function importDesktop(file, where) {
  if (file.size > LARGEST_IMPORT) throw new Error(`it is larger than ${sizeText(LARGEST_IMPORT)}`);
  const left = [];
  const taken = desktopOf(await readZip(new Uint8Array(await file.arrayBuffer()), LARGEST_IMPORT), left);
  if (!window.confirm(`Replace your desktop with the one in ${file.name} (${countOf(taken)})?`)) {
    answer(where, `Not imported: ${file.name}: you kept your desktop.`);
    return;
  }
  const skipped = left.length ? ` Left out: ${left.join(", ")}.` : "";
  await takeDesktop(taken, `The desktop of ${file.name}`, where, `Imported the desktop of ${file.name}; the shell starts on it.${skipped}`);
  startAgain();
}

$("import-button").addEventListener("click", () => $("import").click());
$("import").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (!file) return;
  await importOrSay(file, "desktop-answer");
});

export async function importOrSay(file, where) {
  try {
    await importDesktop(file, where);
  } catch (e) {
    answer(where, `Not imported: ${file.name}: ${e.message || e}.`, true);
  }
}

// ---- A link that carries a desktop ----
//
// The link's fragment (#desktop=..., never sent to a server) holds a ZIP
// file, base64url, of the files that differ from the bundled desktop they
// started from; a list in it (.bundled) names that desktop and the files
// taken from it as they are, so that a desktop of a few scripts makes a
// short link. Links longer than LONGEST_LINK are cut by many of the places
// that carry them (mail, chats): the page says so and offers the export.
const LONGEST_LINK = 8000;
const LINK = "#desktop=";

const base64url = (bytes) => {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text).replaceAll("+", "-").replaceAll("/", "_").replace(/=+$/, "");
};
const fromBase64url = (text) => Uint8Array.from(atob(text.replaceAll("-", "+").replaceAll("_", "/")), (c) => c.charCodeAt(0));

const sameBytes = (a, b) => a && b && a.length === b.length && a.every((v, i) => v === b[i]);

async function shareLink() {
  const small = currentMode() === 7;
  const root = small ? SMALL_BUNDLE : undefined;
  const from = bundled(root);
  const files = [];
  const kept = [small ? "320x200" : "640x480"];
  const ini = desktop.get(INI) || bundledIni();
  if (sameBytes(ini, bundledIni(root))) kept.push(INI);
  else files.push([INI, ini]);
  for (const folder of ["desk", "gfx"]) {
    for (const name of namesIn(folder)) {
      const path = `${folder}/${name}`;
      if (sameBytes(desktop.get(path), from.get(path))) kept.push(path);
      else files.push([path, desktop.get(path)]);
    }
  }
  files.push([".bundled", new TextEncoder().encode(`${kept.join("\n")}\n`)]);
  const zip = new Uint8Array(await (await makeZip(files)).arrayBuffer());
  return `${location.origin}${location.pathname}${LINK}${base64url(zip)}`;
}

$("share").addEventListener("click", async () => {
  const link = await shareLink();
  if (link.length > LONGEST_LINK) {
    $("share-link").hidden = true;
    answer(
      "share-answer",
      `A link to this desktop would be ${link.length} characters long: past ${LONGEST_LINK}, many of the places ` +
        "that carry links cut them. Export the desktop as a ZIP file instead, or make it smaller (its pictures).",
      true
    );
    return;
  }
  $("share-link").value = link;
  $("share-link").hidden = false;
  let copied = false;
  try {
    await navigator.clipboard.writeText(link);
    copied = true;
  } catch (e) {
    // the field holds it, to copy by hand
  }
  $("share-link").select();
  answer(
    "share-answer",
    `${copied ? "Copied a link" : "Here is a link"} of ${link.length} characters that carries your desktop: ` +
      "opened in another browser, it offers to load it there."
  );
});

// The desktop a link carries, loaded after asking, before the first start.
async function takeLinkedDesktop() {
  if (!location.hash.startsWith(LINK)) return;
  const data = location.hash.slice(LINK.length);
  history.replaceState(null, "", location.pathname + location.search);
  try {
    const files = await readZip(fromBase64url(data), LARGEST_IMPORT);
    const list = files.find(([n]) => n === ".bundled");
    const [size, ...kept] = list ? new TextDecoder().decode(list[1]).split("\n").filter((l) => l) : ["640x480"];
    const root = size === "320x200" ? SMALL_BUNDLE : undefined;
    const from = bundled(root);
    from.set(INI, bundledIni(root));
    for (const path of kept) {
      if (!from.has(path)) throw new Error(`it names ${path} of the bundled desktop, which this page does not have`);
      files.push([path, from.get(path)]);
    }
    const taken = desktopOf(files.filter(([n]) => n !== ".bundled"), []);
    if (!window.confirm(`This link carries a desktop (${countOf(taken)}). Use it in place of the one this browser keeps?`)) {
      answer("share-answer", "You kept your desktop; the link's is not loaded.");
      return;
    }
    await takeDesktop(taken, "The desktop of the link", "share-answer", "The desktop the link carries is yours now; the shell starts on it.");
  } catch (e) {
    answer("share-answer", `The link's desktop could not be loaded: ${e.message || e}.`, true);
  }
}
beforeFirstStart(takeLinkedDesktop);
