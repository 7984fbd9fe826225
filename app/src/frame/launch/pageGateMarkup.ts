// Built into index.html: the gate's layer as the script will draw it, with its animations as CSS so
// that the logo reveals before the script has loaded. The script then takes over (LaunchScreen).
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { barSlide, GateLayer, nameReveal } from "./GateLayer";
import { logoReveal } from "./logoArt";
import { pageGateId } from "./pageGate";

const kebab = (property: string) => property.replace(/[A-Z]/g, (letter) => `-${letter.toLowerCase()}`);
// Four decimals are far below a pixel or a visible step of opacity, and keep the page small.
const rounded = (value: string) =>
  value.replace(/-?\d+\.\d+/g, (number) => String(Number(Number(number).toFixed(4))));

function keyframesRule(name: string, keyframes: Keyframe[]): string {
  const frames = keyframes.map(({ offset, ...properties }, index) => {
    const at = (offset ?? index / (keyframes.length - 1)) * 100;
    const body = Object.entries(properties)
      .map(([property, value]) => `${kebab(property)}:${rounded(String(value))}`)
      .join(";");
    return `${Number(at.toFixed(4))}%{${body}}`;
  });
  return `@keyframes ${name}{${frames.join("")}}`;
}

function animationRule(selector: string, name: string, options: KeyframeAnimationOptions): string {
  const iterations = options.iterations === Infinity ? "infinite" : String(options.iterations ?? 1);
  const timing = `${Number(options.duration)}ms ${options.easing ?? "linear"} ${options.delay ?? 0}ms ${iterations} both`;
  return `#${pageGateId} ${selector}{animation:${name} ${timing}}`;
}

/** The gate's animations, with and without motion. */
function gateStyle(still: boolean): string {
  const suffix = still ? "-still" : "";
  const rules = logoReveal(still).flatMap(({ name, keyframes, delay, duration }) => [
    keyframesRule(`${pageGateId}-${name}${suffix}`, keyframes),
    animationRule(`[data-shape="${name}"]`, `${pageGateId}-${name}${suffix}`, {
      delay,
      duration,
      easing: "linear",
    }),
  ]);
  const named = nameReveal(still);
  rules.push(
    keyframesRule(`${pageGateId}-name${suffix}`, named.keyframes),
    animationRule('[data-gate="name"]', `${pageGateId}-name${suffix}`, named.options),
  );
  if (still) rules.push(`#${pageGateId} [data-gate="bar"]{animation:none}`);
  else
    rules.push(
      keyframesRule(`${pageGateId}-bar`, barSlide.keyframes),
      animationRule('[data-gate="bar"]', `${pageGateId}-bar`, barSlide.options),
    );
  return rules.join("\n");
}

/** The style element for the page's head and the gate's element for its body. */
export function pageGateMarkup(): { style: string; gate: string } {
  const layer = renderToStaticMarkup(
    createElement(GateLayer, { leaving: false, revealed: false, onRevealed() {}, onLeft() {} }),
  );
  return {
    style: `<style>\n${gateStyle(false)}\n@media (prefers-reduced-motion: reduce){\n${gateStyle(true)}\n}\n</style>`,
    gate: `<div id="${pageGateId}">${layer}</div>`,
  };
}
