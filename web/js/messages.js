// What the page says: the screen's state under it (loading, starting,
// running, ended, a run-time error), and the answer to the last thing the
// user did, shown beside the control it was done with. One answer shows at a
// time and stays until the next; the panel scrolls (itself, never the page)
// to bring it into view.

import { $ } from "./dom.js";

export function showState(text, error = false) {
  $("state").textContent = text;
  $("state").classList.toggle("error", error);
}

let shown = null;
let answers = 0;

// `where` is the id of an answer's place (a .answer element).
export function answer(where, text, error = false) {
  const slot = $(where);
  if (shown && shown !== slot) {
    shown.textContent = "";
    shown.classList.remove("error", "current");
  }
  shown = slot;
  const section = slot.closest("details");
  if (section) section.open = true;
  slot.textContent = text;
  slot.classList.toggle("error", error);
  slot.classList.add("current");
  // For tests: which answer this is, so that one is never read for the next.
  document.body.dataset.answers = String(++answers);
  reveal(slot);
}

// Scrolls the panel, and only the panel, so that `element` is in view, or
// its top where it is taller than the panel.
export function reveal(element) {
  const panel = element.closest("#panel");
  if (!panel || element.getClientRects().length === 0) return;
  const box = element.getBoundingClientRect();
  const view = panel.getBoundingClientRect();
  if (box.bottom > view.bottom) panel.scrollTop += Math.min(box.bottom - view.bottom + 8, box.top - view.top - 8);
  else if (box.top < view.top) panel.scrollTop -= view.top - box.top + 8;
}
