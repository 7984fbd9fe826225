// The take's In/Out range as a film saved in the project, with the timeline export beneath it.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { memo, useEffect, useRef, useState, type RefObject } from "react";
import { api } from "../../agent";
import { filmKeys } from "../../agent/films";
import { assetKeys } from "../../agent/assets";
import { fileKeys } from "../../agent/files";
import type { RunEvent } from "../../agent/runs";
import { ErrorText } from "../../ui/ErrorText";
import { useOpener } from "../../ui/useOpener";
import type { MotionDocument } from "../document";
import { shotAt } from "../sampling";
import { encodeFilm } from "../film/encodeFilm";
import {
  filmAspectRatio,
  filmFormats,
  filmMetadata,
  filmPlayerUrl,
  filmSizes,
  formatInfo,
  horizontalFov,
  isAppleFormat,
  sizeLabel,
  spatialRequest,
  type FilmFormat,
} from "../film/filmFormats";
import { buttonClass, fieldClass, noteClass, sectionClass } from "./styles";
import { TimelineExportPanel, type TimelineExportPanelProps } from "./TimelineExportPanel";
import { messageOf } from "../../ui/errorMessage";

export interface FilmExportPanelProps {
  projectId: string;
  document: MotionDocument;
  preview: RefObject<HTMLIFrameElement | null>;
  start: number;
  end: number;
  disabled: boolean;
  prepare: () => Promise<unknown>;
  renderAudio: (signal: AbortSignal) => Promise<AudioBuffer | undefined>;
  onEvents: (events: readonly RunEvent[]) => void;
  onBusy: (busy: boolean) => void;
  interchange: TimelineExportPanelProps;
}

interface Progress {
  done: number;
  total: number;
  phase: string;
}

interface FilmResult {
  url: string;
  bytes: number;
  name: string;
  manifest?: string;
}

const generalNote =
  "Saves the take, then renders the In/Out range with sound. Keyed motion uses exact frames; live physics and procedural behavior may vary. Up to two minutes / 192 MB per local export. Cloud publishing currently allows 80 MiB per media file.";
const sphereNote =
  "Renders all directions from each shot position with 360° metadata. Viewers can look around; this is monoscopic video. Camera cuts and movement remain part of the film.";
const stereoNote = "Renders distinct left and right eye views. This is a framed 3D film, not a 360° view. ";
const appleSphereNote =
  "Creates a projected HEVC movie for immersive Quick Look playback on visionOS 26 or later. The browser version remains MP4. Requires a supported Mac with macOS 26 or later.";
const movingLensMessage =
  "Apple spatial export needs a camera shot with the same field of view throughout the range. Export moving lenses as separate clips.";

function formatNotes(format: FilmFormat): string[] {
  const notes: string[] = [];
  if (format === "360" || format === "apple360") notes.push(sphereNote);
  if (format === "stereo")
    notes.push(`${stereoNote}Use a headset player with the left-right layout selected.`);
  if (format === "apple")
    notes.push(`${stereoNote}The Mac encodes a native spatial MOV and keeps an MP4 for browser playback.`);
  if (format === "apple360") notes.push(appleSphereNote);
  return notes;
}

/** Apple spatial video needs one unchanging lens over the whole range. */
function checkSteadyLens(document: MotionDocument, start: number, end: number): void {
  const first = shotAt(document, start)?.fov;
  if (!first) throw new Error(movingLensMessage);
  for (let frame = start + 1; frame <= end; frame += 1) {
    if (shotAt(document, frame)?.fov !== first) throw new Error(movingLensMessage);
  }
}

const lastSegment = (path: string) => path.split("/").at(-1) ?? path;

function useEncoderStatus(format: FilmFormat) {
  return useQuery({
    queryKey: format === "apple360" ? filmKeys.projectedStatus() : filmKeys.spatialStatus(),
    queryFn: () => (format === "apple360" ? api.films.projectedStatus() : api.films.spatialStatus()),
    enabled: isAppleFormat(format),
    retry: false,
  });
}

// Nothing here follows the playhead, so a seek leaves the panel as it is.
export const FilmExportPanel = memo(function FilmExportPanel(props: FilmExportPanelProps) {
  const { projectId, document, preview, start, end, disabled, onBusy, onEvents } = props;
  const client = useQueryClient();
  const [format, setFormat] = useState<FilmFormat>("mp4");
  const [sizeIndex, setSizeIndex] = useState(0);
  const [baselineMm, setBaselineMm] = useState(64);
  const [progress, setProgress] = useState<Progress>();
  const [result, setResult] = useState<FilmResult>();
  const [error, setError] = useState<string>();
  const running = useRef<AbortController | null>(null);
  const player = useOpener();
  const info = formatInfo(format);
  const sizes = filmSizes[info.sizes];
  const size = sizes[sizeIndex] ?? sizes[0];
  const stereo = info.stereo === "left-right";
  const status = useEncoderStatus(format);
  const apple = isAppleFormat(format);
  const appleReady = !apple || status.data?.available === true;

  useEffect(() => () => running.current?.abort(), []);
  useEffect(
    () => () => {
      if (result) URL.revokeObjectURL(result.url);
    },
    [result],
  );

  const refresh = () => {
    for (const key of [
      filmKeys.deliveries(projectId),
      assetKeys.assets(projectId),
      fileKeys.files(projectId),
    ]) {
      void client.invalidateQueries({ queryKey: key });
    }
  };

  const exportFilm = async () => {
    if (running.current) return;
    const frame = preview.current;
    if (!frame) {
      setError("Open the scene preview first.");
      return;
    }
    const controller = new AbortController();
    const { signal } = controller;
    running.current = controller;
    const total = end - start + 1;
    setError(undefined);
    setResult(undefined);
    setProgress({ done: 0, total, phase: "Saving take…" });
    onBusy(true);
    const stop = () => signal.throwIfAborted();
    try {
      await props.prepare();
      stop();
      if (format === "apple") checkSteadyLens(document, start, end);
      const film = await encodeFilm({
        document,
        range: {
          start,
          end,
          width: size.width,
          height: size.height,
          projection: info.projection,
          stereo: info.stereo,
          baselineMm,
          container: info.container,
        },
        preview: frame,
        signal,
        audio: () => props.renderAudio(signal),
        onProgress: (done) => setProgress({ done, total, phase: "Rendering frames…" }),
      });
      stop();
      setProgress({ done: total, total, phase: "Saving film to project…" });
      const fov = shotAt(document, start)?.fov;
      const hfov =
        fov === undefined ? undefined : horizontalFov(fov, stereo ? size.width / 2 : size.width, size.height);
      const saved = await api.films.save(
        projectId,
        film,
        filmMetadata(props.interchange.source, format, baselineMm, hfov),
        signal,
      );
      onEvents(saved.events);
      refresh();
      stop();
      const video = saved.delivery.video ?? "";
      setResult({
        url: URL.createObjectURL(film),
        bytes: film.size,
        name: lastSegment(video),
        manifest: saved.path || undefined,
      });
      if (format === "apple" || format === "apple360") {
        setProgress({ done: total, total, phase: "Encoding Apple spatial video…" });
        let movie;
        try {
          movie = await api.films.spatial(
            projectId,
            spatialRequest(
              format,
              { video, videoRevision: saved.videoRevision, manifest: saved.path },
              baselineMm,
              hfov,
            ),
            signal,
          );
        } catch (failure) {
          if (signal.aborted) throw failure;
          throw new Error(`The browser film is saved. Apple encoding failed: ${messageOf(failure)}`, {
            cause: failure,
          });
        }
        if (movie.warnings.length > 0) setError(movie.warnings.join(" "));
        onEvents(movie.events);
        stop();
        const bytes = await api.assets.raw(projectId, movie.output, signal);
        stop();
        setResult({
          url: URL.createObjectURL(bytes),
          bytes: bytes.size,
          name: lastSegment(movie.output),
          manifest: saved.path || undefined,
        });
      }
      stop();
      refresh();
    } catch (failure) {
      if (!signal.aborted) setError(messageOf(failure));
    } finally {
      if (running.current === controller) {
        running.current = null;
        setProgress(undefined);
        onBusy(false);
      }
    }
  };

  const openPlayer = () => {
    const address = preview.current?.src;
    if (result?.manifest && address) player.open(filmPlayerUrl(result.manifest, address));
  };

  const busy = progress !== undefined;
  const unavailable =
    apple && !status.isPending && status.data?.available !== true
      ? ((status.error ? messageOf(status.error) : undefined) ??
        status.data?.reason ??
        "Apple encoding is unavailable. Choose an MP4 format on this device.")
      : undefined;

  return (
    <section aria-label="Film export" className={sectionClass}>
      <h3 className="font-semibold text-neutral-200">Export film</h3>
      <label className="flex items-center gap-2">
        Format
        <select
          aria-label="Film delivery format"
          className={fieldClass}
          value={format}
          disabled={busy}
          onChange={(event) => setFormat(event.target.value as FilmFormat)}
        >
          {filmFormats.map(({ value, label }) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      <label className="flex items-center gap-2">
        Resolution
        <select
          aria-label="Export resolution"
          className={fieldClass}
          value={sizeIndex}
          disabled={busy}
          onChange={(event) => setSizeIndex(Number(event.target.value))}
        >
          {sizes.map((choice, index) => (
            <option key={index} value={index}>
              {sizeLabel(format, choice)}
            </option>
          ))}
        </select>
      </label>
      {stereo && (
        <label className="flex items-center gap-2">
          Eye separation (mm)
          <input
            type="number"
            aria-label="Stereo eye separation"
            className={fieldClass}
            min={1}
            max={100}
            value={baselineMm}
            disabled={busy}
            onChange={(event) => setBaselineMm(Number(event.target.value))}
          />
        </label>
      )}
      <p>
        Frames {start}–{end}
      </p>
      {progress ? (
        <div className="flex items-center gap-2">
          <progress aria-label="Export progress" max={progress.total} value={progress.done} />
          <span>
            {progress.phase} {progress.done} / {progress.total}
          </span>
          <button type="button" className={buttonClass} onClick={() => running.current?.abort()}>
            Cancel export
          </button>
        </div>
      ) : (
        <button
          type="button"
          className={buttonClass}
          disabled={disabled || !appleReady}
          onClick={() => void exportFilm()}
        >
          Export video
        </button>
      )}
      {result && (
        <div className="flex items-center gap-2">
          <a href={result.url} download={result.name} className="text-sky-400 underline">
            Download video ({(result.bytes / 1000000).toFixed(1)} MB)
          </a>
          {result.manifest && (
            <button type="button" className={buttonClass} onClick={openPlayer}>
              Preview film player
            </button>
          )}
          <ErrorText error={player.error} inline />
        </div>
      )}
      {formatNotes(format).map((note) => (
        <p key={note} className={noteClass}>
          {note}
        </p>
      ))}
      {apple && status.isPending && <p className={noteClass}>Checking this Mac’s spatial encoder…</p>}
      {unavailable && <p className={noteClass}>{unavailable}</p>}
      <p className={noteClass}>{generalNote}</p>
      {error && (
        <p role="alert" className="text-red-400">
          {error}
        </p>
      )}
      <TimelineExportPanel
        {...props.interchange}
        disabled={props.interchange.disabled || disabled || busy}
        aspectRatio={filmAspectRatio(format, size)}
        onBusy={onBusy}
      />
    </section>
  );
});
