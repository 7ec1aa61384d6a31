// Files dropped anywhere on the page: a ZIP file is imported as a desktop
// (after asking), pictures go to gfx/ and any other file to desk/, each
// checked as an upload is (a picture offered converted where it must be).
// The answer is given under the screen.

import { answerScripts } from "./editor.js";
import { $ } from "./dom.js";
import { answer } from "./messages.js";
import { isPicture, uploadPictures } from "./pictures.js";
import { importOrSay } from "./sharing.js";

const WHERE = "bar-answer";
const carriesFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes("Files");

let over = 0; // drag enters and leaves counted over the page's elements
window.addEventListener("dragenter", (event) => {
  if (!carriesFiles(event)) return;
  over += 1;
  $("page").classList.add("dropping");
});
window.addEventListener("dragleave", () => {
  over = Math.max(0, over - 1);
  if (over === 0) $("page").classList.remove("dropping");
});
window.addEventListener("dragover", (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  event.dataTransfer.dropEffect = "copy";
});
window.addEventListener("drop", async (event) => {
  if (!carriesFiles(event)) return;
  event.preventDefault();
  over = 0;
  $("page").classList.remove("dropping");
  const files = [...event.dataTransfer.files];
  const zips = files.filter((f) => /\.zip$/i.test(f.name));
  const pictures = files.filter((f) => !zips.includes(f) && isPicture(f));
  const scripts = files.filter((f) => !zips.includes(f) && !pictures.includes(f));
  if (zips.length > 1 || (zips.length && files.length > 1)) {
    answer(WHERE, "Drop one ZIP file alone: it takes the place of the whole desktop.", true);
    return;
  }
  if (zips.length) {
    await importOrSay(zips[0], WHERE);
    return;
  }
  if (pictures.length) await uploadPictures(pictures, WHERE);
  if (scripts.length) {
    const said = pictures.length ? `${$(WHERE).textContent} ` : "";
    await answerScripts(scripts, WHERE, said);
  }
});
