// Shared interface motion: things appear, disappear, expand and move the same way everywhere.
import {
  AnimatePresence,
  motion,
  useReducedMotionConfig,
  type TargetAndTransition,
  type Transition,
  type Variants,
} from "motion/react";
import { useState, type ReactNode } from "react";

const ease = [0.22, 1, 0.36, 1] as const;

export const transitions = {
  fast: { duration: 0.12, ease } satisfies Transition,
  base: { duration: 0.18, ease } satisfies Transition,
  layout: { duration: 0.24, ease } satisfies Transition,
  move: { type: "spring", stiffness: 800, damping: 52, mass: 0.8 } satisfies Transition,
};

/** Spread into an animated element: enters from `hidden` to `shown` and leaves to `hidden`. */
export const variantStates = { initial: "hidden", animate: "shown", exit: "hidden" } as const;

function variant(hidden: Record<string, number>, shown: Record<string, number>): Variants {
  return {
    hidden: { ...hidden, transition: transitions.fast },
    shown: { ...shown, transition: transitions.base },
  };
}

export const fadeVariants = variant({ opacity: 0 }, { opacity: 1 });
export const riseVariants = variant({ opacity: 0, y: 6 }, { opacity: 1, y: 0 });
export const popVariants = variant({ opacity: 0, y: -4, scale: 0.98 }, { opacity: 1, y: 0, scale: 1 });
export const slideVariants = variant({ opacity: 0, x: -10 }, { opacity: 1, x: 0 });

// Clipped while it grows or shrinks, free to overflow once fully open.
const expandVariants: Variants = {
  hidden: {
    height: 0,
    opacity: 0,
    overflow: "hidden",
    transition: { height: transitions.layout, opacity: transitions.fast },
  },
  shown: {
    height: "auto",
    opacity: 1,
    overflow: "hidden",
    transitionEnd: { overflow: "visible" },
    transition: { height: transitions.layout, opacity: { ...transitions.base, delay: 0.04 } },
  },
};

export type RevealKind = "fade" | "rise" | "pop" | "slide" | "expand";

const variantsByKind: Record<RevealKind, Variants> = {
  fade: fadeVariants,
  rise: riseVariants,
  pop: popVariants,
  slide: slideVariants,
  expand: expandVariants,
};

/**
 * Reveal and Swap animate to targets rather than variant labels: an element that mounts with a label
 * into an already-mounted parent sorts every sibling entering with it by document position, which makes
 * a list of thousands of rows, each holding one, quadratic to open.
 */
function target(kind: RevealKind, state: "hidden" | "shown"): TargetAndTransition {
  return variantsByKind[kind][state] as TargetAndTransition;
}

/** An expanding element gets its own layout context so inner margins stay inside while it animates. */
const expandStyle = { display: "flow-root" } as const;

function useKind(kind: RevealKind): RevealKind {
  const reduced = useReducedMotionConfig();
  return reduced && kind === "expand" ? "fade" : kind;
}

const elements = { div: motion.div, span: motion.span, li: motion.li, p: motion.p };
type ElementName = keyof typeof elements;

function isEmpty(content: ReactNode): boolean {
  return content === null || content === undefined || content === false || content === "";
}

/** Shows its content animated in and animates it out once the content is empty. */
export function Reveal({
  kind = "fade",
  exit,
  as = "div",
  className,
  children,
}: {
  kind?: RevealKind;
  exit?: RevealKind;
  as?: ElementName;
  className?: string;
  children?: ReactNode;
}) {
  const enter = useKind(kind);
  const leave = useKind(exit ?? kind);
  const Element = elements[as];
  return (
    <AnimatePresence initial={false}>
      {!isEmpty(children) && (
        <Element
          key="reveal"
          className={className}
          initial={target(enter, "hidden")}
          animate={target(enter, "shown")}
          exit={target(leave, "hidden")}
          style={enter === "expand" || leave === "expand" ? expandStyle : undefined}
        >
          {children}
        </Element>
      )}
    </AnimatePresence>
  );
}

/** When `id` changes, the old content fades out before the new one fades in. */
export function Swap({
  id,
  as = "span",
  className,
  children,
}: {
  id: string | number;
  as?: ElementName;
  className?: string;
  children?: ReactNode;
}) {
  const Element = elements[as];
  return (
    <AnimatePresence mode="wait" initial={false}>
      <Element
        key={id}
        className={className}
        initial={target("fade", "hidden")}
        animate={target("fade", "shown")}
        exit={target("fade", "hidden")}
      >
        {children}
      </Element>
    </AnimatePresence>
  );
}

/**
 * A list item that expands in and collapses out (inside the list's `AnimatePresence`); with `order`
 * it also slides to its new place when the order changes.
 */
export function ExpandItem({
  className,
  order,
  children,
}: {
  className?: string;
  order?: number;
  children?: ReactNode;
}) {
  const kind = useKind("expand");
  return (
    <motion.li
      className={className}
      variants={variantsByKind[kind]}
      {...variantStates}
      layout={order === undefined ? undefined : "position"}
      transition={order === undefined ? undefined : { layout: transitions.move }}
      style={kind === "expand" ? expandStyle : undefined}
    >
      {children}
    </motion.li>
  );
}

/** The rounded background behind the selected item of a group, gliding from the previous one. */
export function SelectionHighlight({
  group,
  value,
  selected,
  className = "bg-neutral-800",
}: {
  group: string;
  value: string;
  selected: boolean;
  className?: string;
}) {
  if (!selected) return null;
  return (
    <motion.span
      layoutId={`selection-${group}`}
      data-value={value}
      transition={transitions.move}
      className={`absolute inset-0 -z-10 rounded ${className}`}
    />
  );
}

/** A toggle with a turning triangle; the content expands below it. */
export function Collapsible({
  summary,
  className,
  children,
}: {
  summary: ReactNode;
  className?: string;
  children?: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  return (
    <div className={className}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((value) => !value)}
        className="flex items-center gap-1.5 text-left"
      >
        <motion.span
          aria-hidden
          className="inline-block text-[0.6rem]"
          animate={{ rotate: open ? 90 : 0 }}
          transition={{ duration: 0.15 }}
        >
          {/* The text form of the triangle: with an emoji font present it would draw as a coloured tile. */}
          {"\u25B6\uFE0E"}
        </motion.span>
        {summary}
      </button>
      <Reveal kind="expand">{open ? children : null}</Reveal>
    </div>
  );
}
