// The gate's layer: the logo, the name and the status line over the backdrop. The page's own
// markup draws this same layer (rendered at build time) until the script takes it over.
import { useEffect, useLayoutEffect, useRef } from "react";
import { AnimatedLogo } from "./AnimatedLogo";
import { easeInOut, easeOut, play, reducedMotion } from "./gateAnimation";

/** The name rises into view 0.75 s in; under reduced motion it only fades. */
export function nameReveal(still: boolean): { keyframes: Keyframe[]; options: KeyframeAnimationOptions } {
  return {
    keyframes: [
      { opacity: 0, transform: still ? "none" : "translateY(8px)" },
      { opacity: 1, transform: "none" },
    ],
    options: { delay: 750, duration: 500, easing: easeOut },
  };
}

/** The bar sliding through its track, for ever; it rests out of sight under reduced motion. */
export const barSlide: { keyframes: Keyframe[]; options: KeyframeAnimationOptions } = {
  keyframes: [{ transform: "translateX(-40px)" }, { transform: "translateX(112px)" }],
  options: { duration: 1100, easing: easeInOut, iterations: Infinity },
};

export function GateLayer({
  leaving,
  revealed,
  onRevealed,
  onLeft,
  since,
}: {
  leaving: boolean;
  revealed: boolean;
  onRevealed: () => void;
  onLeft: () => void;
  /** Where on the document's timeline the gate's animations began (milliseconds); now if absent. */
  since?: number | null;
}) {
  const layer = useRef<HTMLDivElement>(null);
  const name = useRef<HTMLDivElement>(null);
  const bar = useRef<HTMLDivElement>(null);
  const left = useRef(onLeft);
  useLayoutEffect(() => {
    left.current = onLeft;
  });
  useLayoutEffect(() => {
    const still = reducedMotion();
    const named = nameReveal(still);
    const playing = [
      play(name.current!, named.keyframes, named.options, since),
      still ? null : play(bar.current!, barSlide.keyframes, barSlide.options, since),
    ];
    return () => playing.forEach((animation) => animation?.cancel());
  }, [since]);
  useEffect(() => {
    if (!leaving) return;
    const exit = play(
      layer.current!,
      [
        { opacity: 1, transform: "scale(1)" },
        { opacity: 0, transform: "scale(1.04)" },
      ],
      { duration: 450, easing: "cubic-bezier(0.4, 0, 0.2, 1)" },
    );
    void exit.finished.then(() => left.current());
    return exit.cancel;
  }, [leaving]);

  return (
    <div
      ref={layer}
      className="fixed inset-0 z-[900] flex flex-col items-center justify-center gap-6"
      style={{
        backgroundColor: "#0c0a1a",
        backgroundImage: "radial-gradient(60% 50% at 50% 42%, rgba(139,92,246,0.22), transparent 70%)",
      }}
    >
      <AnimatedLogo size={132} reveal onRevealed={onRevealed} since={since} />
      <div ref={name} data-gate="name" className="text-4xl font-semibold tracking-tight text-neutral-100">
        Quillmoor
      </div>
      <div
        role="status"
        aria-live="polite"
        className="flex flex-col items-center gap-3"
        style={{ opacity: revealed ? 1 : 0, transition: `opacity 0.4s ${easeInOut}` }}
      >
        <div className="relative h-px w-28 overflow-hidden bg-white/10">
          <div
            ref={bar}
            data-gate="bar"
            className="absolute inset-y-0 left-0 w-10 bg-violet-400"
            style={{ transform: "translateX(-40px)" }}
          />
        </div>
        <span className="text-sm text-neutral-400">Starting the agent…</span>
      </div>
    </div>
  );
}
