// One rendered frame from the live preview: a request by id, answered by a PNG or an error.
import { postToPreview, readPreviewMessage } from "../../preview/bridge";
import type { MotionDocument } from "../document";
import { sampleTracks, shotAt } from "../sampling";
import { isImmersive, withFilmDefaults, type FilmRange } from "./filmRange";

const answerTimeoutMs = 15000;
const maxFrameBytes = 40000000;
const invalidFrame = "The preview returned an invalid frame.";

export function exportCanceled(): DOMException {
  return new DOMException("Export canceled.", "AbortError");
}

function frameOrigin(frame: HTMLIFrameElement): string {
  return new URL(frame.src, window.location.href).origin;
}

export function renderPreviewFrame(
  preview: HTMLIFrameElement,
  document: MotionDocument,
  frame: number,
  range: FilmRange,
  signal: AbortSignal,
): Promise<Blob> {
  const target = preview.contentWindow;
  if (!target) return Promise.reject(new Error("Open the project preview before exporting."));
  if (signal.aborted) return Promise.reject(exportCanceled());
  const origin = frameOrigin(preview);
  const requestId = crypto.randomUUID();
  const filled = withFilmDefaults(range);
  const immersive = isImmersive(filled);
  return new Promise<Blob>((resolve, reject) => {
    const settle = (finish: () => void) => {
      window.clearTimeout(timer);
      window.removeEventListener("message", onMessage);
      signal.removeEventListener("abort", onAbort);
      finish();
    };
    const onAbort = () => settle(() => reject(exportCanceled()));
    const onMessage = (event: MessageEvent) => {
      if (event.origin !== origin) return;
      const message = readPreviewMessage(event, preview);
      if (message?.op !== "motion-rendered" || message.fields.text("requestId") !== requestId) return;
      const { fields } = message;
      const error = fields.text("error");
      const blob = fields.value("blob");
      settle(() => {
        if (error !== undefined && error !== "") reject(new Error(error));
        else if (
          immersive &&
          // Tools that leave a member out render its default.
          ((fields.value("projection") ?? "flat") !== filled.projection ||
            (fields.value("stereo") ?? "mono") !== filled.stereo)
        ) {
          reject(
            new Error(
              "Update the project preview tools and reload the preview before exporting immersive video.",
            ),
          );
        } else if (!(blob instanceof Blob) || blob.type !== "image/png" || blob.size > maxFrameBytes) {
          reject(new Error(invalidFrame));
        } else resolve(blob);
      });
    };
    const timer = window.setTimeout(
      () => settle(() => reject(new Error("The preview did not render a frame. Reload it and try again."))),
      answerTimeoutMs,
    );
    window.addEventListener("message", onMessage);
    signal.addEventListener("abort", onAbort);
    postToPreview(
      preview,
      "motion-render",
      {
        requestId,
        samples: sampleTracks(document, frame),
        shot: shotAt(document, frame),
        width: filled.width,
        height: filled.height,
        projection: filled.projection,
        stereo: filled.stereo,
        baselineMm: filled.baselineMm,
      },
      origin,
    );
  });
}
