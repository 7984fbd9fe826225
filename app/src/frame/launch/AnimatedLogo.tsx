// The product mark: four shapes that rise into place one after the other.
import { useId, useLayoutEffect, useRef } from "react";
import { play, reducedMotion } from "./gateAnimation";
import { logoReveal, shapes, stopOffsets, type ShapeName } from "./logoArt";

export function AnimatedLogo({
  size = 24,
  reveal = false,
  onRevealed,
  className,
  since,
}: {
  size?: number;
  reveal?: boolean;
  onRevealed?: () => void;
  className?: string;
  /** Where on the document's timeline the reveal began (milliseconds); now if absent. */
  since?: number | null;
}) {
  // Gradient ids are unique per logo so that two logos on one page keep their own.
  const instance = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const gradientId = (name: ShapeName) => `logo${instance}-${name}`;
  const paths = useRef<(SVGPathElement | null)[]>([]);
  const revealed = useRef(onRevealed);
  useLayoutEffect(() => {
    revealed.current = onRevealed;
  });
  useLayoutEffect(() => {
    if (!reveal) return;
    const playing = logoReveal(reducedMotion()).map(({ keyframes, delay, duration }, index) =>
      play(paths.current[index]!, keyframes, { delay, duration, easing: "linear" }, since),
    );
    void Promise.all(playing.map(({ finished }) => finished)).then(() => revealed.current?.());
    return () => playing.forEach(({ cancel }) => cancel());
  }, [reveal, since]);
  return (
    <svg
      role="img"
      aria-label="Quillmoor"
      width={size}
      height={(size * 700) / 656}
      viewBox="190 160 656 700"
      overflow="visible"
      className={className}
    >
      <defs>
        {shapes.map(({ name, from, to, stops }) => (
          <linearGradient
            key={name}
            id={gradientId(name)}
            gradientUnits="userSpaceOnUse"
            x1={from[0]}
            y1={from[1]}
            x2={to[0]}
            y2={to[1]}
          >
            {stops.map((color, index) => (
              <stop key={index} offset={stopOffsets[index]} stopColor={color} />
            ))}
          </linearGradient>
        ))}
      </defs>
      {shapes.map(({ name, path }, index) => (
        <path
          key={name}
          ref={(element) => {
            paths.current[index] = element;
          }}
          data-shape={name}
          d={path}
          fill={`url(#${gradientId(name)})`}
          style={{ transformBox: "fill-box", transformOrigin: "center" }}
        />
      ))}
    </svg>
  );
}
