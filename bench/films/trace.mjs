// Where a window film's time goes, frame by frame: the preview's draw and PNG encode (`toBlob` or
// `convertToBlob`),
// the way of the PNG to the page, its decode there (`createImageBitmap`), the video frame made of
// it and the encoder's answer. Hooks in the page and in its preview frame record absolute times (time origin
// + now); read after one export, they give the median of each step.
import { summary } from "../support/figures.mjs";

const previewFrame = 'iframe[title="preview"]';

/** Runs `source` (a function body answering through `done`) inside the preview frame. */
async function inPreview(session, source) {
  const element = await session.call("POST", "/element", {
    using: "css selector",
    value: previewFrame,
  });
  await session.call("POST", "/frame", { id: element });
  try {
    return await session.inPage(
      `const done = arguments[arguments.length - 1]; ${source}`,
    );
  } finally {
    await session.call("POST", "/frame/parent", {});
  }
}

const clock = "const at = () => performance.timeOrigin + performance.now();";

/** Installs the hooks in the page and in its preview; the next export is recorded. */
export async function armFilmTrace(session) {
  await inPreview(
    session,
    `${clock}
    // One entry per request as it arrives, and one per PNG encode (the first encode is the first
    // request's): the draw lies between the two.
    const trace = (window.__filmTrace = { asked: [], encodes: [] });
    if (!window.__filmTraceHooked) {
      window.__filmTraceHooked = true;
      window.addEventListener("message", (event) => {
        if (event.data?.op === "motion-render")
          window.__filmTrace.asked.push(performance.timeOrigin + event.timeStamp);
      }, true);
      const encodeEntry = () => {
        const entry = { drawn: at() };
        window.__filmTrace.encodes.push(entry);
        return entry;
      };
      const toBlob = HTMLCanvasElement.prototype.toBlob;
      HTMLCanvasElement.prototype.toBlob = function (callback, ...rest) {
        const entry = encodeEntry();
        return toBlob.call(this, (blob) => {
          entry.png = at();
          callback(blob);
        }, ...rest);
      };
      if (typeof OffscreenCanvas === "function") {
        const convert = OffscreenCanvas.prototype.convertToBlob;
        OffscreenCanvas.prototype.convertToBlob = function (...args) {
          const entry = encodeEntry();
          return convert.apply(this, args).then((blob) => {
            entry.png = at();
            return blob;
          });
        };
      }
    }
    done(trace.asked.length);`,
  );
  await session.inPage(`const done = arguments[arguments.length - 1];
    ${clock}
    window.__filmTrace = [];
    if (!window.__filmTraceHooked) {
      window.__filmTraceHooked = true;
      const current = () => window.__filmTrace.at(-1);
      window.addEventListener("message", (event) => {
        if (event.data?.op === "motion-rendered")
          window.__filmTrace.push({ arrived: performance.timeOrigin + event.timeStamp, handled: at() });
      }, true);
      const decode = window.createImageBitmap;
      window.createImageBitmap = function (...args) {
        const entry = current();
        if (entry) entry.decodeFrom = at();
        return decode.apply(this, args).then((bitmap) => {
          if (entry) entry.decoded = at();
          return bitmap;
        });
      };
      // The codecs are there once the media framework runs, as the page starts it to export.
      document.createElement("video").canPlayType("video/mp4");
      const Frame = window.VideoFrame;
      window.VideoFrame = class extends Frame {
        constructor(...args) {
          const from = at();
          super(...args);
          const entry = current();
          if (entry) { entry.frameFrom = from; entry.framed = at(); }
        }
      };
      const Encoder = window.VideoEncoder;
      window.VideoEncoder = class extends Encoder {
        constructor(init) {
          super({ ...init, output: (...out) => {
            const entry = window.__filmTrace.find((e) => e.encodeAsked !== undefined && e.encoded === undefined);
            if (entry) entry.encoded = at();
            return init.output(...out);
          } });
        }
        encode(frame, options) {
          const entry = current();
          if (entry) entry.encodeAsked = at();
          return super.encode(frame, options);
        }
      };
    }
    done();`);
}

/** The recorded export's steps, median and largest per frame in ms, as lines to print. */
export async function readFilmTrace(session) {
  const page = await session.inPage(
    `arguments[arguments.length - 1](window.__filmTrace);`,
  );
  const { asked, encodes } = await inPreview(
    session,
    "done(window.__filmTrace);",
  );
  // The preview sends a picture it has made lately again without drawing it: its draw and encode
  // steps pair with the requests only when it drew every one.
  const drewEach = encodes.length === asked.length;
  const preview = asked.map((at, i) => ({ asked: at, ...(drewEach ? encodes[i] : {}) }));
  const frames = Math.min(page.length, preview.length);
  const steps = {
    "request to the preview": (p, f, previous) =>
      previous ? f.asked - previous.encodeAsked : undefined,
    "preview's answer (request to the PNG in the page)": (p, f) => p.arrived - f.asked,
    "preview draw": (p, f) => f.drawn - f.asked,
    "preview PNG encode": (p, f) => f.png - f.drawn,
    "PNG to the page": (p, f) => p.arrived - f.png,
    "page's own message handling": (p) => p.decodeFrom - p.arrived,
    "PNG decode (createImageBitmap)": (p) => p.decoded - p.decodeFrom,
    "to the video frame": (p) => p.frameFrom - p.decoded,
    "VideoFrame made": (p) => p.framed - p.frameFrom,
    "to the encoder": (p) => p.encodeAsked - p.framed,
    "encoder's answer": (p) => p.encoded - p.encodeAsked,
    "whole frame (request to next request)": (p, f, previous, next) =>
      next ? next.asked - f.asked : undefined,
  };
  const lines = [`the preview drew ${encodes.length} pictures for ${asked.length} requests`];
  for (const [name, step] of Object.entries(steps)) {
    const values = [];
    for (let i = 0; i < frames; i += 1) {
      const value = step(page[i], preview[i], page[i - 1], preview[i + 1]);
      if (Number.isFinite(value)) values.push(value);
    }
    if (values.length === 0) {
      lines.push(`${name}: not seen`);
      continue;
    }
    const { median } = summary(values);
    const total = values.reduce((sum, value) => sum + value, 0);
    lines.push(
      `${name}: median ${median.toFixed(1)} ms, largest ${Math.max(...values).toFixed(1)} ms, ` +
        `${(((total / values.length) * frames) / 1000).toFixed(1)} s over ${frames} frames`,
    );
  }
  return lines;
}
