// Export and import: the desktop as a ZIP file, which is also a start
// directory for tresko.

import { bundledIni, changed, desktop, FILLED, INI, keep, namesIn } from "./desktop.js";
import { $, download, sizeText, stamp } from "./dom.js";
import { closeEditor } from "./editor.js";
import { note } from "./messages.js";
import { PICTURE, pictureProblem } from "./pictures.js";
import { startAgain } from "./sessions.js";
import { fillSettings, readSettings } from "./settings.js";
import { makeZip, readZip } from "./zip.js";

const LARGEST_IMPORT = 16 * 1024 * 1024; // a desktop, unpacked
const SCRIPT = /^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$/;

$("export").addEventListener("click", async () => {
  const files = [];
  files.push([INI, desktop.get(INI) || bundledIni()]);
  for (const folder of ["desk", "gfx"]) {
    for (const name of namesIn(folder)) files.push([`${folder}/${name}`, desktop.get(`${folder}/${name}`)]);
  }
  files.push(["tmp/", new Uint8Array(0)]);
  const name = `tresko-desktop-${stamp()}.zip`;
  download(name, await makeZip(files));
  note(`Exported your desktop as ${name}: a start directory, to import here or anywhere else.`);
});

// A desktop from a ZIP file: tresko.ini, desk/ and gfx/ (also inside one
// folder). Anything else is left out; a file the shell could not use
// refuses the whole import.
async function importDesktop(file) {
  if (file.size > LARGEST_IMPORT) throw new Error(`it is larger than ${sizeText(LARGEST_IMPORT)}`);
  let files = await readZip(new Uint8Array(await file.arrayBuffer()), LARGEST_IMPORT);
  const tops = new Set(files.map(([n]) => n.split("/")[0]));
  if (tops.size === 1 && files.every(([n]) => n.includes("/")) && !["desk", "gfx"].includes([...tops][0])) {
    const top = [...tops][0].length + 1;
    files = files.map(([n, b]) => [n.slice(top), b]);
  }
  const taken = new Map();
  const left = [];
  for (const [name, bytes] of files) {
    const [folder, leaf, ...deeper] = name.split("/");
    if (name === INI) {
      readSettings(bytes);
      taken.set(INI, bytes);
    } else if (folder === "desk" && leaf && !deeper.length && !leaf.startsWith(".")) {
      if (!SCRIPT.test(leaf)) throw new Error(`desk/${leaf} is no name the page keeps (up to 8 letters, digits, - or _, a dot and 3 more)`);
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
  const scripts = [...taken.keys()].filter((p) => p.startsWith("desk/")).length;
  const pictures = [...taken.keys()].filter((p) => p.startsWith("gfx/")).length;
  if (!window.confirm(`Replace your desktop with the one in ${file.name} (${scripts} scripts, ${pictures} pictures and its settings)?`)) {
    return;
  }
  desktop.clear();
  for (const [path, bytes] of taken) desktop.set(path, bytes);
  await keep([...desktop, [FILLED, 1]], [], true);
  closeEditor();
  changed();
  fillSettings();
  const skipped = left.length ? ` Left out: ${left.join(", ")}.` : "";
  note(`Imported the desktop of ${file.name}; the shell starts on it.${skipped}`);
  startAgain();
}

$("import-button").addEventListener("click", () => $("import").click());
$("import").addEventListener("change", async (event) => {
  const file = event.target.files[0];
  event.target.value = "";
  if (!file) return;
  try {
    await importDesktop(file);
  } catch (e) {
    note(`Not imported: ${file.name}: ${e.message || e}.`, true);
  }
});
