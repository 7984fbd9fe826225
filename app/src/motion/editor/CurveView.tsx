// The selected channel's values over the whole take, its keys, and the easing of the key at the playhead.
import { useMemo } from "react";
import type { MotionDocument, MotionKey, MotionTrack } from "../document";
import { EasingToggle } from "../EasingToggle";
import { isUnitIntervalProperty, propertyLabel } from "../properties";
import { curveData } from "./curveSamples";
import { noteClass, sectionClass } from "./styles";
import { frameFraction } from "./timelineScale";

export interface CurveViewProps {
  document: MotionDocument;
  track: MotionTrack;
  frame: number;
  disabled: boolean;
  onSeek: (frame: number) => void;
  onKey: (key: MotionKey) => void;
}

const width = 1000;
const height = 164;
const colours = ["#fca5a5", "#86efac", "#93c5fd", "#d8b4fe"];
const axisNames = ["X", "Y", "Z", "W"];
const levels = [0, 0.25, 0.5, 0.75, 1];

export function CurveView({ document, track, frame, disabled, onSeek, onKey }: CurveViewProps) {
  // Sampled again only when the take or the track changes, never on a seek.
  const data = useMemo(() => curveData(document, track), [document, track]);
  const { frames, components, low, high } = data;
  const label = propertyLabel(track.property);
  const x = (f: number) => frameFraction(f, document.durationFrames) * width;
  const y = (v: number) => 144 - ((v - low) / (high - low)) * 128;
  const names = components.length === 1 ? [label] : axisNames.slice(0, components.length);
  const keyHere = track.keys.find((key) => key.frame === frame);
  const valueAt = (index: number, f: number) => components[index][frames.indexOf(f)];

  return (
    <section aria-label="Animation curves" className={sectionClass}>
      <div className="flex flex-wrap items-center gap-3">
        <span>Value over time</span>
        {names.map((name, index) => (
          <span key={name} style={{ color: colours[index] }}>
            {name}
          </span>
        ))}
        <span className={noteClass}>
          {keyHere ? `Key at frame ${frame} selected` : "Select a key to edit its value and timing"}
        </span>
      </div>
      <svg
        role="img"
        aria-label={`${label} curves, values ${low.toFixed(2)} to ${high.toFixed(2)}`}
        viewBox={`0 0 ${width} ${height}`}
        preserveAspectRatio="none"
        className="h-40 w-full"
      >
        {levels.map((level) => {
          const value = low + (high - low) * level;
          return (
            <g key={level}>
              <line x1={0} x2={width} y1={y(value)} y2={y(value)} stroke="#404040" strokeWidth={1} />
              <text x={4} y={y(value) - 2} fill="#a3a3a3" fontSize={10}>
                {value.toFixed(2)}
              </text>
            </g>
          );
        })}
        {components.map((values, index) => (
          <polyline
            key={index}
            fill="none"
            stroke={colours[index]}
            strokeWidth={1.5}
            vectorEffect="non-scaling-stroke"
            points={values.map((value, i) => `${x(frames[i])},${y(value)}`).join(" ")}
          />
        ))}
        <line x1={x(frame)} x2={x(frame)} y1={0} y2={height} stroke="#fbbf24" strokeWidth={1} />
        {track.keys.map((key) => {
          const current = key.frame === frame;
          return (
            <g
              key={key.frame}
              role="button"
              tabIndex={0}
              aria-label={`Curve keyframe ${key.frame}`}
              onClick={() => onSeek(key.frame)}
              onKeyDown={(event) => {
                if (event.key !== "Enter" && event.key !== " ") return;
                event.preventDefault();
                event.stopPropagation();
                onSeek(key.frame);
              }}
            >
              <title>{`Frame ${key.frame} · ${key.interpolation}`}</title>
              {components.map((_values, index) => (
                <circle
                  key={index}
                  cx={x(key.frame)}
                  cy={y(valueAt(index, key.frame))}
                  r={current ? 6 : 4}
                  fill={current ? colours[index] : "#0a0a0a"}
                  stroke={colours[index]}
                />
              ))}
            </g>
          );
        })}
      </svg>
      {track.property !== "visible" &&
        (keyHere ? (
          <EasingToggle
            value={keyHere}
            bounded={isUnitIntervalProperty(track.property)}
            disabled={disabled}
            onChange={onKey}
          />
        ) : (
          <p className={noteClass}>Select a key on this curve to edit its easing.</p>
        ))}
    </section>
  );
}
