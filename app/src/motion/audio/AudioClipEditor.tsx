// One clip: mute, name, place on the take, waveform with its fade envelope, and its numbers.
import type { AudioClip, MotionDocument } from "../document";
import { AtFrame } from "../editor/AtFrame";
import { CommitField, committedNumber } from "../editor/CommitField";
import type { Playhead } from "../editor/takeStore";
import { buttonClass, noteClass } from "../editor/styles";
import { waveformColumns, type WaveformInfo } from "./waveformPeaks";

export interface AudioClipEditorProps {
  clip: AudioClip;
  waveform: WaveformInfo | undefined;
  document: MotionDocument;
  /** Only the playhead's mark draws again as it moves. */
  playhead: Playhead;
  locked: boolean;
  onChange: (clip: AudioClip) => void;
  onRemove: () => void;
}

const height = 32;

function waveformLines(clip: AudioClip, waveform: WaveformInfo, frameSeconds: number): string {
  const seconds = clip.durationFrames * frameSeconds;
  const lines: string[] = [];
  for (let i = 0; i < waveformColumns; i += 1) {
    const at = clip.offsetSeconds + (i / waveformColumns) * seconds;
    const index = Math.min(waveformColumns - 1, Math.floor((at / waveform.duration) * waveformColumns));
    const peak = waveform.peaks[index] ?? 0;
    lines.push(`M${i + 0.5} ${16 - 15 * peak}V${16 + 15 * peak}`);
  }
  return lines.join("");
}

function envelope(clip: AudioClip): string {
  const fadeIn = (clip.fadeInFrames / clip.durationFrames) * waveformColumns;
  const fadeOut = (1 - clip.fadeOutFrames / clip.durationFrames) * waveformColumns;
  const start = clip.fadeInFrames > 0 ? 31 : 1;
  const end = clip.fadeOutFrames > 0 ? 31 : 1;
  return `0,${start} ${fadeIn},1 ${fadeOut},1 ${waveformColumns},${end}`;
}

export function AudioClipEditor({
  clip,
  waveform,
  document,
  playhead,
  locked,
  onChange,
  onRemove,
}: AudioClipEditorProps) {
  const frameSeconds = document.fps.denominator / document.fps.numerator;
  const last = clip.startFrame + clip.durationFrames - 1;
  const total = document.durationFrames;
  const number = (
    label: string,
    value: number,
    apply: (value: number) => AudioClip,
    bounds: { min: number; max: number; step?: number },
  ) => (
    <label className="flex items-center gap-1">
      {label}
      <CommitField
        name={`${clip.name} ${label}`}
        value={String(value)}
        min={bounds.min}
        max={bounds.max}
        step={bounds.step}
        disabled={locked}
        resetOnCommit
        onCommit={(text) => {
          const next = committedNumber(text);
          if (next !== null && next !== value) onChange(apply(next));
        }}
      />
    </label>
  );
  return (
    <article className="flex flex-col gap-1 rounded border border-neutral-800 p-1.5">
      <div className="flex items-center gap-2">
        <button
          type="button"
          className={buttonClass}
          aria-label={`${clip.muted ? "Unmute" : "Mute"} ${clip.name}`}
          aria-pressed={clip.muted}
          disabled={locked}
          onClick={() => onChange({ ...clip, muted: !clip.muted })}
        >
          {clip.muted ? "🔇" : "🔊"}
        </button>
        <CommitField
          name="Audio clip name"
          type="text"
          className="w-40"
          value={clip.name}
          maxLength={160}
          disabled={locked}
          resetOnCommit
          onCommit={(text) => {
            if (text !== clip.name) onChange({ ...clip, name: text });
          }}
        />
        <span>
          {clip.startFrame}–{last}
        </span>
        <button type="button" className={buttonClass} disabled={locked} onClick={onRemove}>
          Remove {clip.name}
        </button>
      </div>
      <div
        role="img"
        aria-label={`Audio position, frames ${clip.startFrame} to ${last}`}
        className="relative h-8 rounded bg-neutral-900"
      >
        <div
          className={`absolute inset-y-0 bg-sky-900/60 ${clip.muted ? "opacity-40" : ""}`}
          style={{
            left: `${(clip.startFrame / total) * 100}%`,
            width: `${(clip.durationFrames / total) * 100}%`,
          }}
        >
          {waveform ? (
            <svg
              role="img"
              aria-label={`Waveform of ${clip.name}`}
              viewBox={`0 0 ${waveformColumns} ${height}`}
              preserveAspectRatio="none"
              className="h-full w-full"
            >
              <path d={waveformLines(clip, waveform, frameSeconds)} stroke="#7dd3fc" strokeWidth="1" />
              <polyline points={envelope(clip)} fill="none" stroke="#fbbf24" strokeWidth="1" />
            </svg>
          ) : (
            <span className={noteClass}>Loading waveform…</span>
          )}
        </div>
        <AtFrame playhead={playhead}>
          {(frame) => (
            <div
              className="absolute inset-y-0 w-px bg-red-400"
              style={{ left: `${(frame / total) * 100}%` }}
            />
          )}
        </AtFrame>
      </div>
      <div className="flex flex-wrap gap-2">
        {number("Start", clip.startFrame, (startFrame) => ({ ...clip, startFrame }), {
          min: 0,
          max: total - clip.durationFrames,
        })}
        {number("Frames", clip.durationFrames, (durationFrames) => ({ ...clip, durationFrames }), {
          min: 1,
          max: total - clip.startFrame,
        })}
        {number("Source in (s)", clip.offsetSeconds, (offsetSeconds) => ({ ...clip, offsetSeconds }), {
          min: 0,
          max: waveform?.duration ?? 86400,
          step: 0.01,
        })}
        {number("Volume", clip.gain, (gain) => ({ ...clip, gain }), { min: 0, max: 1, step: 0.05 })}
        {number("Fade in", clip.fadeInFrames, (fadeInFrames) => ({ ...clip, fadeInFrames }), {
          min: 0,
          max: clip.durationFrames - clip.fadeOutFrames,
        })}
        {number("Fade out", clip.fadeOutFrames, (fadeOutFrames) => ({ ...clip, fadeOutFrames }), {
          min: 0,
          max: clip.durationFrames - clip.fadeInFrames,
        })}
      </div>
      <p className={noteClass}>
        {clip.source}
        {waveform && ` · ${waveform.duration.toFixed(2)} s source`}
      </p>
    </article>
  );
}
