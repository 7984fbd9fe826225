// The product mark: four shapes that rise into place one after the other.
import { motion, type Transition, type Variants } from "motion/react";
import { useId } from "react";

type ShapeName = "hand" | "left" | "right" | "top";

interface Shape {
  name: ShapeName;
  from: [number, number];
  to: [number, number];
  stops: [string, string, string, string, string];
  path: string;
}

const shapes: Shape[] = [
  {
    name: "hand",
    from: [288, 559],
    to: [674, 741],
    stops: ["#57c92d", "#36c255", "#0eb18b", "#0993b5", "#0f6ad2"],
    path: "M250 600C300 760 560 830 770 700C810 675 800 635 755 652C605 722 425 702 335 588C305 550 238 556 250 600Z",
  },
  {
    name: "left",
    from: [329, 345],
    to: [516, 490],
    stops: ["#46c53f", "#31c057", "#12b47b", "#05a39d", "#0594b8"],
    path: "M334 522C298 432 356 342 470 330C522 400 504 480 424 530C392 550 352 550 334 522Z",
  },
  {
    name: "right",
    from: [560, 364],
    to: [639, 470],
    stops: ["#ff613d", "#fe5a4a", "#f35662", "#da5385", "#b951a7"],
    path: "M562 520C540 450 572 380 650 362C690 422 672 490 612 526C592 536 572 536 562 520Z",
  },
  {
    name: "top",
    from: [447, 201],
    to: [575, 337],
    stops: ["#ffcc13", "#ffc717", "#ffb919", "#ffa519", "#ff931b"],
    path: "M510 200C560 200 592 240 582 290C572 330 532 346 506 346C470 346 440 320 440 280C440 236 470 200 510 200Z",
  },
];

const offsets: Record<Exclude<ShapeName, "hand">, [number, number]> = {
  left: [-46, -70],
  right: [46, -70],
  top: [0, -120],
};

const handSpring: Transition = { type: "spring", stiffness: 120, damping: 18 };
const featherSpring: Transition = { type: "spring", stiffness: 190, damping: 17 };

function shapeVariants(name: ShapeName): Variants {
  if (name === "hand") {
    return { hidden: { opacity: 0, y: 70 }, shown: { opacity: 1, y: 0, transition: handSpring } };
  }
  const [x, y] = offsets[name];
  return {
    hidden: { opacity: 0, scale: 0.86, x, y },
    shown: { opacity: 1, scale: 1, x: 0, y: 0, transition: featherSpring },
  };
}

const containerVariants: Variants = {
  hidden: {},
  shown: { transition: { delayChildren: 0.1, staggerChildren: 0.13 } },
};

const stopOffsets = [0, 0.25, 0.5, 0.75, 1];

export function AnimatedLogo({
  size = 24,
  reveal = false,
  onRevealed,
  className,
}: {
  size?: number;
  reveal?: boolean;
  onRevealed?: () => void;
  className?: string;
}) {
  // Gradient ids are unique per logo so that two logos on one page keep their own.
  const instance = useId().replace(/[^a-zA-Z0-9_-]/g, "");
  const gradientId = (name: ShapeName) => `logo${instance}-${name}`;
  return (
    <motion.svg
      role="img"
      aria-label="Quillmoor"
      width={size}
      height={(size * 700) / 656}
      viewBox="190 160 656 700"
      overflow="visible"
      className={className}
      variants={containerVariants}
      initial={reveal ? "hidden" : false}
      animate="shown"
      onAnimationComplete={reveal ? () => onRevealed?.() : undefined}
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
      {shapes.map(({ name, path }) => (
        <motion.path
          key={name}
          data-shape={name}
          d={path}
          fill={`url(#${gradientId(name)})`}
          variants={shapeVariants(name)}
          style={{ transformBox: "fill-box", transformOrigin: "center" }}
        />
      ))}
    </motion.svg>
  );
}
