// Opened from a folder, the page's module and its WebAssembly are refused
// by the browser before any of app.js runs: this plain script still runs,
// and says why nothing will happen and what to do.
if (location.protocol === "file:") {
  document.addEventListener("DOMContentLoaded", () => {
    document.getElementById("from-file").hidden = false;
    document.body.dataset.state = "from-file";
    for (const e of document.querySelectorAll("main input, main select, main button")) e.disabled = true;
  });
}
