// Built into index.html: the page's own style rules for the classes its first markup uses (the
// launch gate, the html and body elements), so that the first paint does not wait for the full
// stylesheet. Compiled from the same entry stylesheet, so the rules are the full sheet's own.
import { compile, optimize } from "@tailwindcss/node";
import { readFileSync } from "node:fs";
import { dirname } from "node:path";

/** Every class named by a class attribute of `html`. */
export function classesIn(html: string): string[] {
  const classes = new Set<string>();
  for (const [, list] of html.matchAll(/\sclass="([^"]*)"/g))
    for (const name of list.split(/\s+/)) if (name) classes.add(name.replaceAll("&amp;", "&"));
  return [...classes];
}

/** The rules of the stylesheet at `entry` (a Tailwind entry) for the classes of `html`, minified. */
export async function firstScreenStyle(entry: string, html: string): Promise<string> {
  const compiler = await compile(readFileSync(entry, "utf8"), {
    base: dirname(entry),
    onDependency: () => undefined,
  });
  return optimize(compiler.build(classesIn(html)), { minify: true }).code;
}
