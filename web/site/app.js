// The page: choosing a picture, the options, the dot preview and the output.
// Reading the picture and converting it are the command line's own C++,
// compiled to WebAssembly (panelconv.js): this file only does what only a
// browser does (files, drag and drop, paste, the controls, painting and
// downloads).
import PanelConv from "./panelconv.js";

const W = 98, H = 67;
const CELL_W = 4, CELL_H = 5, DOT_W = 3, DOT_H = 4;

const $ = (id) => document.getElementById(id);
const ui = {
  file: $("file"), status: $("status"), error: $("error"),
  cropX: $("crop-x"), cropY: $("crop-y"),
  useBackground: $("use-background"), background: $("background"), levels: $("levels"),
  useViewing: $("use-viewing"), distance: $("viewing-distance"), pitch: $("pixel-pitch"),
  visibleError: $("visible-error"),
  compare: $("compare"), preview: $("preview"), placements: $("placements"),
  comparison: $("comparison"), sourceCanvas: $("source-canvas"),
  preparedCanvas: $("prepared-canvas"),
  shell: $("shell"), overlay: $("drop-overlay"),
  downloads: {},  // a button for each output format of the core's table
  copy: $("copy-text"),
  notes: $("notes"), offsetMessage: $("offset-message"), levelsSummary: $("levels-summary"),
  suggestion: $("suggestion"), suggestionText: $("suggestion-text"),
  cSource: $("c-source").firstElementChild,
  cName: $("c-name"), cHeader: $("c-header"), downloadHeader: $("download-header"),
  cNameMessage: $("c-name-message"),
  framesChoice: $("frames-choice"), frames: $("frames"),
  playback: $("playback"), play: $("play"), frameBack: $("frame-back"), frameOn: $("frame-on"),
  frameNumber: $("frame-number"),
  progmem: $("progmem"), static: $("static"), align: $("align"), compress: $("compress"),
  compressSummary: $("compress-summary"), cLayout: $("c-layout"), filesLayout: $("files-layout"),
  firmwareMessage: $("firmware-message"),
  commands: {},  // the command of each output format's download
};

// For the browser test and the benchmark: what the page did, and when.
const record = (window.panelconv = { state: "loading", conversions: 0, timings: [], libraries: [] });
const setState = (state) => {
  record.state = state;
  document.body.dataset.state = state;
};

let M = null;
const ready = PanelConv().then((m) => {
  M = m;
  offerTables();
});
// The conversion step alone, best of runs, in ms (bench/web_bench.py).
record.timePass = (o, runs) => M.timePass(o, runs);
// The chosen picture's binary panel data with options O (as convert takes
// them), or the refusal's words, without showing it (tests/web/browser_test.py).
record.panelBytes = (o) => {
  const result = M.convert(o);
  if (result.error || result.needs) return result.error ?? `needs ${result.needs}`;
  const bytes = M.output("binary");
  return bytes.error ?? bytes.slice();
};

let picture = null;  // {name, width, height}: as last read for the options
let panelData = null;  // {name, format, frames, compressed}: panel data read back
let chosen = null, prepared = null;  // the last pass's areas, copied out
let loading = 0;  // the latest choice wins over one still decoding

class PictureError extends Error {}
const refuse = (name, reason) => new PictureError(`${name}: ${reason}`);

function showError(message) {
  ui.error.textContent = message;
  ui.error.hidden = false;
}
function hideError() {
  ui.error.hidden = true;
  ui.error.textContent = "";
}
function say(message) {
  ui.status.textContent = message;
}
// What the page tells about the picture beyond its conversion (two files
// dropped, an animation's first frame), kept until the next picture.
function note(message) {
  ui.notes.append(Object.assign(document.createElement("li"), { textContent: message }));
}
// A download panelconv would refuse with the output options chosen (the
// text with --compress, the C source with --static and --header) stays
// off, and its command line says why.
function enableOutput(on) {
  for (const [format, b] of Object.entries(ui.downloads)) b.disabled = !on || !!problems[format];
  ui.copy.disabled = !on || !!problems.text;
  // The text of several frames is several files: they are downloaded.
  if (animation) ui.copy.disabled = true;
  labelDownloads();
}

// The command that makes each download, quoted for the shell chosen: a
// name with a space, a quote or a $, and the #RRGGBB of --background, would
// otherwise be taken apart or taken for a comment when pasted.
function showCommand() {
  if (!picture || !chosen) return;
  for (const [format, code] of Object.entries(ui.commands)) {
    code.textContent = problems[format]
      ? `refused: ${problems[format]}` : M.commandLine(picture.name, format, ui.shell.value);
    code.classList.toggle("refused", !!problems[format]);
  }
}
// PowerShell where the browser runs on Windows, a POSIX shell elsewhere.
ui.shell.value = /^Win/.test(navigator.platform) ? "powershell" : "posix";
ui.shell.addEventListener("change", showCommand);

function forget() {
  forgetFrames();
  ui.framesChoice.hidden = true;
  picture = null;
  panelData = null;
  record.decoded = null;
  lastGood = null;
  showOffsetProblem("");
  M?.forget();
  chosen = prepared = null;
  enableOutput(false);
  for (const code of Object.values(ui.commands)) code.textContent = "panelconv";
  showCSource();
  drawDots();
  drawComparison();
}

// ---- Reading a picture ----

async function load(file, name, notes = []) {
  const token = ++loading;
  const started = performance.now();
  setState("busy");
  hideError();
  forget();
  ui.notes.replaceChildren();
  for (const n of notes) note(n);
  say(`Reading ${name}…`);
  try {
    await ready;
    if (PANEL_DATA.test(name)) return await readPanelData(file, name, token, started);
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (token !== loading) return;
    // The core keeps its own copy of the file's bytes, and reads them as
    // each choice of options wants them read.
    const address = M._malloc(Math.max(1, bytes.length));
    if (!address) throw refuse(name, sentences.outOfMemory);
    let taken;
    try {
      M.HEAPU8.set(bytes, address);
      taken = M.choose(name, address, bytes.length);
    } finally {
      M._free(address);
    }
    if (taken.error) throw new PictureError(taken.error);
    picture = { name, width: 0, height: 0 };
    const decoded = performance.now();
    await convert();
    // The frame that shows the preview: what the benchmark times.
    await new Promise(requestAnimationFrame);
    record.timings.push({ name, decode: decoded - started, total: performance.now() - started });
  } catch (e) {
    if (token !== loading) return;
    forget();
    say("");
    showError(e instanceof PictureError ? e.message : `${name}: ${e.message ?? e}`);
    setState("error");
  }
}

// ---- Reading panel data back ----

// Panel data is told from a picture by its name, as the command line is
// told by --decode: the endings its writers give.
const PANEL_DATA = /\.(txt|c|bin)$/i;

// Shows panel data as panelconv --decode reads it: the core reads and
// refuses it (in the command line's words), and gives the picture --decode
// writes, painted as its preview paints it. No more of the file is read
// than the command line reads.
async function readPanelData(file, name, token, started) {
  const most = tableLimits["panel-data-file-bytes"] + 1;
  const bytes = new Uint8Array(await file.slice(0, most).arrayBuffer());
  if (token !== loading) return;
  const address = M._malloc(Math.max(1, bytes.length));
  if (!address) throw refuse(name, sentences.outOfMemory);
  let result;
  try {
    M.HEAPU8.set(bytes, address);
    result = M.decodePanel(name, address, bytes.length);
  } finally {
    M._free(address);
  }
  if (result.error) throw new PictureError(result.error);
  panelData = { name, format: result.format, frames: result.frames, compressed: result.compressed };
  chosen = new Uint32Array(result.colours.slice().buffer);
  record.decoded = Array.from(chosen);
  drawDots();
  const form = { text: "a panel data text", c: "a C source", binary: "binary panel data" }[result.format] ??
               result.format;
  say(`${name}: ${form}${result.compressed ? ", compressed" : ""}, shown as panelconv --decode reads it.`);
  if (result.frames > 1)
    note(`${name} holds ${result.frames} frames: the page shows the first, as panelconv --decode does.`);
  note("The options apply to pictures; panel data is shown as it is.");
  record.timings.push({ name, decode: performance.now() - started, total: performance.now() - started });
  setState("ready");
}

// ---- Converting ----

function options() {
  const placement = document.querySelector('input[name="placement"]:checked').value;
  return {
    placement,
    // The value a placement takes (crop's X,Y) goes under its own name,
    // as typed: the core reads it as the command line reads --crop.
    [placement]: `${ui.cropX.value},${ui.cropY.value}`,
    background: ui.useBackground.checked ? ui.background.value : "",
    levels: ui.levels.value,
    // Spelt as the command line shown spells it, to two decimals, so that
    // it gives the same bytes; "" for no distance.
    pixelsPerDegree: ui.useViewing.checked
      ? String(Math.round(M.pixelsPerDegree(Number(ui.distance.value), Number(ui.pitch.value)) * 100) / 100) : "",
  };
}

// The formats' libraries and LittleCMS, each loaded once, when a picture
// first needs it.
const libraries = new Map();
function loadLibrary(name) {
  if (!libraries.has(name)) {
    const loading = M.panelconvLoad(name).then(() => record.libraries.push(name));
    libraries.set(name, loading);
    loading.catch(() => libraries.delete(name));
  }
  return libraries.get(name);
}

let converting = null, again = false;

// Converts the picture with the options shown; a change during a slow
// conversion converts once more when it ends.
async function convert() {
  if (converting) {
    again = true;
    return converting;
  }
  converting = (async () => {
    do {
      again = false;
      await convertOnce();
    } while (again);
  })();
  try {
    await converting;
  } finally {
    converting = null;
  }
}

async function convertOnce() {
  if (!picture) return;
  const chosenOptions = options();
  setState("busy");
  if (chosenOptions.levels === "best") {
    say(`Choosing the levels of ${picture.name}…`);
    // Let the message show before the long computation.
    await new Promise((r) => setTimeout(r, 30));
  }
  const started = performance.now();
  let result = M.convert(chosenOptions);
  // A library the picture needs (its format's, LittleCMS for its colours)
  // is fetched the first time, and the picture converted again.
  for (const tried = new Set(); result.needs; result = M.convert(chosenOptions)) {
    if (tried.has(result.needs)) {
      result = { error: `${picture.name}: the page could not load its ${result.needs} library` };
      break;
    }
    tried.add(result.needs);
    try {
      await loadLibrary(result.needs);
    } catch (e) {
      result = { error: `${picture.name}: the page could not load its ${result.needs} library: ${e.message ?? e}` };
      break;
    }
    if (!picture) return;  // let go of meanwhile
  }
  const took = performance.now() - started;
  if (result.error && lastGood) {
    // Options the core refuses for a picture it has converted (an offset
    // being retyped): the last good preview and downloads stay, and the
    // reason shows in the room kept for it (beside the offset for a crop).
    if (chosenOptions.placement === "crop") showOffsetProblem(result.error);
    else showError(result.error);
    setState("ready");
    return;
  }
  if (result.error) {
    chosen = prepared = null;
    ui.visibleError.textContent = "";
    enableOutput(false);
    drawDots();
    drawComparison();
    showError(result.error);
    say("");
    setState("error");
    return;
  }
  hideError();
  showOffsetProblem("");
  const first = !lastGood;
  lastGood = { offset: `${ui.cropX.value},${ui.cropY.value}` };
  picture.width = result.width;
  picture.height = result.height;
  if (first && (result.frames > 1 || result.animated)) {
    note(`${picture.name} is an animation${result.frames > 1 ? ` of ${result.frames} frames` : ""}: ` +
         "the page converts its first frame, as panelconv does without --frames, unless every frame is asked for.");
    ui.framesChoice.hidden = false;
  }
  picture.animated = result.frames > 1 || result.animated;
  forgetFrames();
  chosen = new Uint32Array(M.chosenView().slice().buffer);
  prepared = new Uint32Array(M.preparedView().slice().buffer);
  drawDots();
  drawComparison();
  outputChanged();
  // The figure panelconv --report gives: the error the eye sees.
  const seen = M.visibleError();
  record.visibleError = seen;
  ui.visibleError.textContent = seen ? `Visible error (CIEDE2000 at ${Math.round(seen.ppd * 100) / 100} px/°): ` +
    `mean ${seen.mean.toFixed(2)}, 95th percentile ${seen.p95.toFixed(2)}.` : "";
  say(`${picture.name}: ${picture.width} × ${picture.height} pixels, converted in ${Math.max(1, Math.round(took))} ms.`);
  suggest();
  if (picture.animated && ui.frames.checked && !(await convertFrames(chosenOptions))) return;
  record.conversions += 1;
  setState("ready");
}

// ---- An animation's frames ----

// The frames converted with the options shown: {count, delays}, or null
// while only the first frame is converted (as without --frames).
let animation = null;
let playing = null, frameShown = 0;
let framesRefused = "";  // why the frames asked for are refused, or ""

function forgetFrames() {
  stopPlaying();
  animation = null;
  framesRefused = "";
  record.frames = null;
  ui.playback.hidden = true;
}

// Converts every frame in the core as panelconv --frames does, a few at a
// time so that the page stays responsive and says how far it is; a newer
// choice (another picture, other options) stops it. True when all are in;
// false when refused (shown, with the downloads off) or given up.
async function convertFrames(chosenOptions) {
  const pic = picture;
  const started = performance.now();
  const superseded = () => picture !== pic || again || !ui.frames.checked;
  let count = 0;
  for (let tried = new Set(); ;) {
    let r = M.framesBegin(chosenOptions);
    if (r.needs && !tried.has(r.needs)) {
      tried.add(r.needs);
      await loadLibrary(r.needs);
      if (superseded()) return false;
      continue;
    }
    if (!r.error && !r.needs) {
      count = r.count;
      let step;
      for (;;) {
        const slice = performance.now();
        do step = M.framesStep(1);
        while (!step.error && !step.needs && !step.done && performance.now() - slice < 40);
        if (step.error || step.needs || step.done) break;
        say(`Converting frame ${step.converted + 1} of ${count} of ${pic.name}…`);
        await new Promise((resolve) => setTimeout(resolve, 0));
        if (superseded()) return false;
      }
      if (step.needs && !tried.has(step.needs)) {
        tried.add(step.needs);
        await loadLibrary(step.needs);
        if (superseded()) return false;
        continue;
      }
      r = step;
    }
    if (r.error || r.needs) {
      // What panelconv --frames refuses gives no downloads here either.
      framesRefused = r.error ?? `${pic.name}: the page could not load its ${r.needs} library`;
      showError(framesRefused);
      enableOutput(false);
      showCSource();
      setState("error");
      return false;
    }
    break;
  }
  animation = { count, delays: M.framesDelays() };
  record.frames = { count, delays: animation.delays, ms: performance.now() - started };
  outputChanged();
  ui.playback.hidden = false;
  frameShown = 0;
  showFrame(0);
  // Moving pictures can be stopped; a reader who asked for less motion
  // starts with them stopped.
  if (!matchMedia("(prefers-reduced-motion: reduce)").matches) startPlaying();
  else stopPlaying();
  say(`${pic.name}: ${count} frames converted in ${Math.max(1, Math.round(performance.now() - started))} ms, ` +
      "as panelconv --frames converts them.");
  return true;
}

// Frame I's dots in the preview.
function showFrame(i) {
  if (!animation) return;
  frameShown = ((i % animation.count) + animation.count) % animation.count;
  chosen = new Uint32Array(M.frameChosenView(frameShown).slice().buffer);
  drawDots();
  ui.frameNumber.textContent = `Frame ${frameShown + 1} of ${animation.count}, ` +
    `${animation.delays[frameShown]} ms`;
  record.frameShown = frameShown;
}
record.showFrame = (i) => {
  stopPlaying();
  showFrame(i);
};

// Each frame stays for its own delay, then the next shows; a delay shorter
// than a timer can keep (0 ms) shows for one turn of it.
function startPlaying() {
  stopPlaying();
  const next = () => {
    // For the browser test: how long each frame was given, the last few.
    record.schedule = [...(record.schedule ?? []).slice(-40), [frameShown, animation.delays[frameShown]]];
    playing = setTimeout(() => {
      showFrame(frameShown + 1);
      next();
    }, animation.delays[frameShown]);
  };
  next();
  ui.play.textContent = "Pause";
  record.playing = true;
}
function stopPlaying() {
  if (playing !== null) clearTimeout(playing);
  playing = null;
  ui.play.textContent = "Play";
  record.playing = false;
}
ui.play.addEventListener("click", () => (playing === null ? startPlaying() : stopPlaying()));
ui.frameBack.addEventListener("click", () => {
  stopPlaying();
  showFrame(frameShown - 1);
});
ui.frameOn.addEventListener("click", () => {
  stopPlaying();
  showFrame(frameShown + 1);
});
ui.frames.addEventListener("change", () => {
  if (!ui.frames.checked && animation) {
    // Back to the first frame alone, as panelconv converts without --frames.
    forgetFrames();
    chosen = new Uint32Array(M.chosenView().slice().buffer);
    drawDots();
    outputChanged();
    hideError();
    return;
  }
  convert();
});

// ---- Drawing ----

function zoom() {
  return Number(document.querySelector('input[name="zoom"]:checked').value);
}

// The panel's dots: each pixel a 4 x 5 cell, its top-left 3 x 4 painted
// in the chosen level x 16 (the lower 4 bits cleared), the rest black. The
// canvas is painted in device pixels, each cell a whole number of them, so
// that at a device pixel ratio such as 1.25 every gap is as wide as the
// next; its CSS size is what those pixels make, within a cell of 392 x 335.
function cells(z) {
  const ratio = window.devicePixelRatio || 1;
  const cw = Math.max(2, Math.round(CELL_W * z * ratio)), ch = Math.max(2, Math.round(CELL_H * z * ratio));
  return {
    ratio, cw, ch,
    dw: Math.min(cw - 1, Math.max(1, Math.round(DOT_W * z * ratio))),
    dh: Math.min(ch - 1, Math.max(1, Math.round(DOT_H * z * ratio))),
  };
}

function sizeCanvas(canvas, c) {
  canvas.width = W * c.cw;
  canvas.height = H * c.ch;
  canvas.style.width = `${(W * c.cw) / c.ratio}px`;
  canvas.style.height = `${(H * c.ch) / c.ratio}px`;
}

function drawDots() {
  const z = zoom(), canvas = ui.preview, c = cells(z);
  sizeCanvas(canvas, c);
  const image = new ImageData(canvas.width, canvas.height);
  const px = new Uint32Array(image.data.buffer);
  px.fill(0xff000000);
  if (chosen) {
    for (let y = 0; y < H; ++y)
      for (let x = 0; x < W; ++x) {
        const colour = 0xff000000 | (chosen[y * W + x] & 0xf0f0f0);
        for (let k = 0; k < c.dh; ++k) {
          const row = (y * c.ch + k) * canvas.width + x * c.cw;
          px.fill(colour, row, row + c.dw);
        }
      }
  }
  canvas.getContext("2d").putImageData(image, 0, 0);
  canvas.setAttribute("aria-label", chosen
    ? `Dot preview of ${(picture ?? panelData).name}, ${W} × ${H} dots at ${z}×` : "Dot preview: no picture yet");
}

function drawComparison() {
  const on = ui.compare.checked && picture && prepared;
  ui.comparison.hidden = !on;
  if (!on) return;
  const z = zoom(), cell = cells(z);
  // The prepared area, each pixel a whole cell, beside the dots it becomes.
  const c = ui.preparedCanvas;
  sizeCanvas(c, cell);
  const image = new ImageData(c.width, c.height);
  const px = new Uint32Array(image.data.buffer);
  for (let y = 0; y < c.height; ++y) {
    const from = Math.floor(y / cell.ch) * W;
    for (let x = 0; x < c.width; ++x) px[y * c.width + x] = 0xff000000 | prepared[from + Math.floor(x / cell.cw)];
  }
  c.getContext("2d").putImageData(image, 0, 0);
  drawSource(z);
}

function drawSource(z) {
  const s = ui.sourceCanvas;
  const tall = H * CELL_H * z, wide = W * CELL_W * z;
  const scale = Math.min(tall / picture.height, wide / picture.width);
  s.width = Math.max(1, Math.round(picture.width * scale));
  s.height = Math.max(1, Math.round(picture.height * scale));
  const g = s.getContext("2d");
  g.imageSmoothingQuality = "high";
  const t = M.thumbnail(s.width, s.height);
  if (t) g.drawImage(imageFrom(t), 0, 0, s.width, s.height);
  // Which part of the source becomes the panel area.
  const o = options();
  let [x0, y0, w, h] = [0, 0, picture.width, picture.height];
  if (o.placement === "crop") {
    // The offset of the preview shown, which a field being retyped is not.
    const [cx, cy] = (lastGood?.offset ?? o.crop).split(",").map(Number);
    [x0, y0, w, h] = [cx, cy, W, H];
  } else if (o.placement === "fill") {
    if (picture.width * H >= picture.height * W) w = (picture.height * W) / H;
    else h = (picture.width * H) / W;
    x0 = (picture.width - w) / 2;
    y0 = (picture.height - h) / 2;
  }
  g.lineWidth = 2;
  g.strokeStyle = "#ff3b30";
  g.strokeRect(x0 * scale + 1, y0 * scale + 1, Math.max(1, w * scale - 2), Math.max(1, h * scale - 2));
}

function imageFrom(t) {
  const canvas = document.createElement("canvas");
  canvas.width = t.width;
  canvas.height = t.height;
  canvas.getContext("2d").putImageData(new ImageData(new Uint8ClampedArray(t.pixels), t.width, t.height), 0, 0);
  return canvas;
}

// ---- Output ----

// The download in FORMAT as panelconv writes it with the output options
// chosen, copied out before the memory can move; null where it refuses them.
function outputBytes(format) {
  const r = M.output(format);
  return r && !r.error ? r.slice() : null;
}

// ---- The output options ----

// What panelconv refuses of the output options chosen, for each format
// (and the array's name alone): its sentence, or null.
let problems = {};

// The frames of an animation, once the page has converted them all
// (#frames): their layouts are offered with them, and the downloads and
// commands are then --frames', with the same output options.
const framesOn = () => !!animation && ui.frames.checked;

// The output options as the core takes them: the C source's own apply to
// it alone; the frames' layouts only with frames.
function outputOptions() {
  return {
    name: ui.cName.value, header: ui.cHeader.checked, progmem: ui.progmem.checked,
    static: ui.static.checked, align: ui.align.value, compress: ui.compress.value,
    frames: framesOn(), cLayout: ui.cLayout.value, filesLayout: ui.filesLayout.value,
  };
}

// The output options changed, or the picture: the core takes them, and the
// downloads, their commands and the code box follow.
let compressSummaries = new Map();
function outputChanged() {
  if (!M) return;
  problems = M.setOutputOptions(outputOptions());
  record.outputProblems = problems;
  for (const field of document.querySelectorAll(".frames-only")) field.hidden = !framesOn();
  ui.compressSummary.textContent = compressSummaries.get(ui.compress.value) ?? "";
  // The name's problem beside it; the others' below the firmware options.
  ui.cNameMessage.textContent = problems.name ?? "";
  ui.cName.toggleAttribute("aria-invalid", !!problems.name);
  record.cNameProblem = problems.name ?? "";
  const others = new Set(Object.entries(problems)
    .filter(([format, why]) => why && format !== "name" && why !== problems.name).map(([, why]) => why));
  ui.firmwareMessage.textContent = [...others].join("\n");
  const on = !!(picture && chosen);
  enableOutput(on);
  showCommand();
  showCSource();
}

// The C source shown as its download holds it, byte for byte, to read or
// to copy a part of.
function showCSource() {
  if (!ui.downloads.c) return;
  const c = picture && chosen && !framesRefused ? cOutput() : null;
  ui.cSource.textContent = c ? new TextDecoder().decode(c.c)
    : framesRefused ? `No C source: ${framesRefused}`
    : picture && chosen && problems.c ? `No C source: ${problems.c}` : "No picture yet.";
  ui.downloadHeader.disabled = !(c && ui.cHeader.checked);
  ui.downloads.c.disabled = !c;
}

// The C source and, with --header, its header as --format c writes them
// with the output options chosen (copied out), or null where refused.
function cOutput() {
  const c = outputBytes("c");
  if (!c) return null;
  if (!ui.cHeader.checked) return { c, h: new Uint8Array() };
  const h = M.cHeader();
  return h && !h.error ? { c, h: h.slice() } : null;
}
for (const control of [ui.cName, ui.cHeader, ui.progmem, ui.static, ui.align, ui.compress,
                       ui.cLayout, ui.filesLayout])
  control.addEventListener(control.type === "text" ? "input" : "change", outputChanged);
ui.downloadHeader.addEventListener("click", () => download("header"));

// A file to the browser's downloads.
function save(bytes, name, extension) {
  const type = { ".txt": "text/plain", ".c": "text/x-csrc", ".h": "text/x-chdr" }[extension] ??
               "application/octet-stream";
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
}

// The download buttons say what they give: with the frames, a file a
// frame in text and binary.
function labelDownloads() {
  for (const [name, button] of Object.entries(ui.downloads)) {
    const { what, extension } = button.dataset;
    const files = animation && name !== "c" ? M.framesFiles(name).length : 0;
    button.textContent = files
      ? `Download ${what.replace(/^the /, "")} of the ${animation.count} frames (${files} files)`
      : `Download ${what.replace(/^the /, "")} (${extension})`;
  }
}

// The files of the frames in FORMAT, one download each, named as panelconv
// --frames names them beside its target (a file a frame, or with
// --frames-layout one the frames' file and its delays): the browser saves them side by
// side (it may ask once whether the page may save several files). A short
// wait between them keeps the browser from dropping any; a second click
// while they are saved saves its files after them.
let savingFrames = Promise.resolve();
function downloadFrames(format) {
  const frames = animation, extension = ui.downloads[format].dataset.extension;
  savingFrames = savingFrames.then(async () => {
    let total = 0;
    const names = M.framesFiles(format);
    for (let i = 0; i < names.length; ++i) {
      if (animation !== frames) return say("The frames changed while they were saved: download them again.");
      if (i) await new Promise((resolve) => setTimeout(resolve, 120));
      const bytes = M.framesFile(format, i)?.slice();
      if (!bytes) return;
      total += bytes.length;
      save(bytes, names[i], i && names[i].endsWith(".delays") ? ".delays" : extension);
      say(`Saving ${i + 1} of ${names.length} files…`);
    }
    say(`Saved ${names.length > 2 ? `${names[0]} to ${names.at(-1)}` : names.join(" and ")}, ` +
        `${names.length} files of ${total.toLocaleString("en")} bytes.`);
  });
}

function download(format) {
  if (!picture || !chosen) return;
  if (animation && format !== "c" && format !== "header") return downloadFrames(format);
  let bytes, name, extension;
  if (format === "c" || format === "header") {
    // As the code box shows it: with the name and header asked.
    const c = cOutput();
    if (!c) return;
    const stem = M.outputName("c").replace(/\.c$/, "");
    [bytes, name, extension] = format === "c" ? [c.c, stem + ".c", ".c"] : [c.h, stem + ".h", ".h"];
  } else {
    [bytes, name, extension] = [outputBytes(format), M.outputName(format), ui.downloads[format].dataset.extension];
    if (!bytes) return;
  }
  save(bytes, name, extension);
  say(`Saved ${name}, ${bytes.length.toLocaleString("en")} bytes.`);
}

async function copyText() {
  if (!picture || !chosen) return;
  const bytes = outputBytes("text");
  if (!bytes) return;
  const text = new TextDecoder().decode(bytes);
  try {
    await navigator.clipboard.writeText(text);
  } catch (e) {
    // Without the asynchronous clipboard (an insecure origin), the old way.
    const area = Object.assign(document.createElement("textarea"), { value: text });
    document.body.append(area);
    area.select();
    const done = document.execCommand("copy");
    area.remove();
    if (!done) return showError("The browser refused to copy the text; download it instead.");
  }
  say(`Copied the text of ${picture.name}, ${text.length.toLocaleString("en")} characters.`);
}

// ---- The core's lists ----

// The controls offer what the core's tables hold, so that a mode,
// placement, colour or output format added there is offered here too.
let sentences = {};
let tableLimits = {};
let levelSummaries = new Map();
function showLevelsSummary() {
  // The core's summaries speak of the desktop program as "the window",
  // which a user of this page may never have seen.
  ui.levelsSummary.textContent = (levelSummaries.get(ui.levels.value) ?? "")
    .replace(/\bthe window\b/g, "panelconv's desktop program");
}
function offerTables() {
  const t = M.tables();
  sentences = t.sentences;
  tableLimits = t.limits;
  // The select shows the names; the chosen one's summary, too long for
  // it, wraps below.
  levelSummaries = new Map(t.levels.map(({ name, summary }) => [name, summary]));
  ui.levels.replaceChildren(...t.levels.map(({ name }, i) => new Option(name, name, i === 0, i === 0)));
  showLevelsSummary();
  const offset = $("crop-offset"), message = ui.offsetMessage;
  ui.placements.replaceChildren(ui.placements.querySelector("legend"), ...t.placements.map(({ name, value, summary }, i) => {
    const div = Object.assign(document.createElement("div"), { className: "choice" });
    const input = Object.assign(document.createElement("input"),
                                { type: "radio", name: "placement", id: `place-${name}`, value: name, checked: i === 0 });
    const label = Object.assign(document.createElement("label"), { htmlFor: input.id, textContent: `${name}: ${summary}` });
    input.addEventListener("change", placementChanged);
    div.append(input, label);
    if (value) div.append(offset, message);
    return div;
  }));
  $("named-colours").replaceChildren(...t.colours.map(({ name, rgb }) =>
    Object.assign(document.createElement("option"), { value: "#" + rgb.toString(16).padStart(6, "0"), label: name })));
  ui.downloads = {};
  $("downloads").replaceChildren(...t.formats.map(({ name, extension, what }) => {
    const button = Object.assign(document.createElement("button"), {
      type: "button", id: `download-${name}`, disabled: true,
      textContent: `Download ${what.replace(/^the /, "")} (${extension})` });
    button.dataset.extension = extension;
    button.dataset.what = what;
    button.addEventListener("click", () => download(name));
    ui.downloads[name] = button;
    return button;
  }));
  // A command a download, the text's first.
  ui.commands = {};
  $("commands").replaceChildren(...t.formats.map(({ name, what }) => {
    const code = Object.assign(document.createElement("code"), {
      id: name === "text" ? "command" : `command-${name}`, textContent: "panelconv" });
    ui.commands[name] = code;
    const li = document.createElement("li");
    li.append(`${what[0].toUpperCase()}${what.slice(1)}: `, code);
    return li;
  }));
  // The firmware's options, from the core's lists.
  ui.align.replaceChildren(new Option("as the compiler likes", "", true, true),
                           ...t.alignments.map((n) => new Option(`${n} bytes`, String(n))));
  compressSummaries = new Map(t.compressions.map(({ name, summary }) => [name, summary]));
  ui.compress.replaceChildren(new Option("not compressed", "", true, true),
                              ...t.compressions.map(({ name }) => new Option(name, name)));
  const layouts = (c) => t.framesLayouts.filter((l) => l.c === c)
    .map(({ name, summary }, i) => Object.assign(new Option(name, name, i === 0, i === 0), { title: summary }));
  ui.cLayout.replaceChildren(...layouts(true));
  ui.filesLayout.replaceChildren(...layouts(false));
  const mib = (bytes) => `${Math.round(bytes / 1048576)} MiB`;
  $("limits").textContent = `Up to ${t.limits["picture-side"].toLocaleString("en")} pixels a side and ` +
    `${mib(t.limits["picture-bytes"])} decoded.`;
  showOffsetProblem("");
  outputChanged();
  placementChanged();
}

// ---- Wiring ----

ui.file.addEventListener("change", () => {
  const f = ui.file.files[0];
  if (f) load(f, f.name);
});

// A picture given by a drop or a paste shows in the file picker too, as if
// chosen there, so that the name beside it is the picture's.
function showInPicker(file) {
  try {
    const transfer = new DataTransfer();
    transfer.items.add(file);
    ui.file.files = transfer.files;
  } catch {
    ui.file.value = "";  // a browser that cannot: at least no stale name
  }
}

// ---- The crop offset ----

let lastGood = null;  // {offset}: what the preview and downloads show
const OFFSET_HINT = "X,Y: the picture's pixel at the panel's top-left, whole numbers from 0. " +
  "While a value is refused, the preview and the downloads stay those of the last good one.";

// What is wrong with the offset, in the room kept for it below the fields.
function showOffsetProblem(message) {
  ui.offsetMessage.textContent = message || OFFSET_HINT;
  ui.offsetMessage.classList.toggle("problem", !!message);
  for (const f of [ui.cropX, ui.cropY]) f.toggleAttribute("aria-invalid", !!message);
  record.offsetProblem = message;
}

function offsetTyped() {
  if (!M) return;
  // The core's own reading of --crop decides; a refused value leaves the
  // last good preview and downloads as they are.
  const problem = M.checkOptions(options());
  if (problem) return showOffsetProblem(problem);
  showOffsetProblem("");
  convert();
}
for (const field of [ui.cropX, ui.cropY]) {
  field.addEventListener("input", offsetTyped);
  // The arrow keys step a whole number, as a number field's would.
  field.addEventListener("keydown", (e) => {
    if ((e.key !== "ArrowUp" && e.key !== "ArrowDown") || !/^[0-9]+$/.test(field.value)) return;
    e.preventDefault();
    field.value = String(Math.max(0, Number(field.value) + (e.key === "ArrowUp" ? 1 : -1)));
    offsetTyped();
  });
}

// ---- A picture larger than the panel ----

// Cropped at 0,0, a photo shows only its top-left corner: the page says so
// at once and offers the placements that show the picture whole.
function suggest() {
  const o = options();
  const large = picture && (picture.width > W || picture.height > H);
  const show = large && o.placement === "crop" && /^0+,0+$/.test(o.crop);
  ui.suggestion.hidden = !show;
  if (!show) return;
  const share = (100 * Math.min(W, picture.width) * Math.min(H, picture.height)) / (picture.width * picture.height);
  ui.suggestionText.textContent =
    `The panel shows only the top-left ${W} × ${H} pixels of ${picture.name}, ` +
    `${share < 1 ? share.toPrecision(2) : Math.round(share)} % of its ${picture.width} × ${picture.height}. ` +
    "Fill covers the panel with as much of the picture as keeps its shape; Fit shows all of it.";
}
function choosePlacement(name) {
  const input = $(`place-${name}`);
  if (!input) return;
  input.checked = true;
  placementChanged();
}
$("suggest-fill").addEventListener("click", () => choosePlacement("fill"));
$("suggest-fit").addEventListener("click", () => choosePlacement("fit"));

function placementChanged() {
  // The offset fields belong to the placement they stand beside.
  const checked = document.querySelector('input[name="placement"]:checked');
  ui.cropX.disabled = ui.cropY.disabled = !checked?.parentElement.contains($("crop-offset"));
  if (M && M.checkOptions(options()) && lastGood) {
    showOffsetProblem(M.checkOptions(options()));
    return;
  }
  showOffsetProblem("");
  convert();
}
ui.background.addEventListener("input", () => convert());
ui.useBackground.addEventListener("change", () => {
  ui.background.disabled = !ui.useBackground.checked;
  convert();
});
ui.levels.addEventListener("change", () => {
  showLevelsSummary();
  convert();
});
ui.useViewing.addEventListener("change", () => {
  ui.distance.disabled = ui.pitch.disabled = !ui.useViewing.checked;
  convert();
});
for (const input of [ui.distance, ui.pitch]) input.addEventListener("input", () => convert());
for (const input of document.querySelectorAll('input[name="zoom"]')) input.addEventListener("change", () => {
  drawDots();
  drawComparison();
});
ui.compare.addEventListener("change", drawComparison);
ui.copy.addEventListener("click", copyText);

// Dropping anywhere on the page; the overlay says where it will go.
let dragDepth = 0;
const dragsFiles = (e) => [...(e.dataTransfer?.types ?? [])].includes("Files");
document.addEventListener("dragenter", (e) => {
  if (!dragsFiles(e)) return;
  e.preventDefault();
  ++dragDepth;
  ui.overlay.hidden = false;
});
document.addEventListener("dragover", (e) => {
  if (!dragsFiles(e)) return;
  e.preventDefault();
  e.dataTransfer.dropEffect = "copy";
});
document.addEventListener("dragleave", () => {
  if (--dragDepth <= 0) (dragDepth = 0), (ui.overlay.hidden = true);
});
document.addEventListener("drop", (e) => {
  if (!dragsFiles(e)) return;
  e.preventDefault();
  dragDepth = 0;
  ui.overlay.hidden = true;
  const files = [...e.dataTransfer.files];
  if (!files.length) return;
  showInPicker(files[0]);
  load(files[0], files[0].name, files.length > 1
    ? [`${files.length} files dropped: the page converts one picture at a time, so it took the first, ` +
       `${files[0].name}. For all of them at once, use the command line: panelconv -o FOLDER with every file.`]
    : []);
});

// Pasting a picture (a copied file or an image), wherever the focus is.
document.addEventListener("paste", (e) => {
  const item = [...(e.clipboardData?.items ?? [])].find((i) => i.kind === "file");
  if (!item) return;
  e.preventDefault();
  const f = item.getAsFile();
  if (!f) return;
  showInPicker(f);
  load(f, f.name || "pasted");
});

// A fault of the page itself is shown, not left in the console.
window.addEventListener("error", (e) => {
  showError(`The page failed: ${e.message}`);
  setState("error");
});
window.addEventListener("unhandledrejection", (e) => {
  showError(`The page failed: ${e.reason?.message ?? e.reason}`);
  setState("error");
});

// Zoomed in the browser, or moved to a screen of another pixel ratio, the
// preview is painted again for its device pixels.
function watchRatio() {
  matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener("change", () => {
    drawDots();
    drawComparison();
    watchRatio();
  }, { once: true });
}
watchRatio();

drawDots();
ready.then(
  () => {
    record.readyAt = performance.now();
    setState("idle");
  },
  (e) => {
    showError(`The converter could not start: ${e.message ?? e}`);
    setState("error");
  });
