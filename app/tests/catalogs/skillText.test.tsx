// A skill's reviewed text: front matter removed, links judged against the skill's source, images
// and raw HTML shown as text, and its first-level headings one level down.
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { SkillMarkdown } from "../../src/catalogs/skills-screen/SkillMarkdown";
import { skillLink, withoutFrontMatter } from "../../src/catalogs/skills-screen/skillText";

afterEach(cleanup);

const source = "https://git.skills.example/three-lab/threejs-skills/blob/abc/skills/threejs-xr/SKILL.md";

describe("front matter", () => {
  it.each([
    ["---\nname: a\n---\n\n# Title\n", "# Title\n"],
    ["---\n---\nBody", "Body"],
    ["# Title\n\n---\n\nLater", "# Title\n\n---\n\nLater"],
    ["Intro\n---\nname: a\n---\n", "Intro\n---\nname: a\n---\n"],
    ["---\nname: a\n\nno closing line", "---\nname: a\n\nno closing line"],
  ])("%j becomes %j", (markdown, shown) => {
    expect(withoutFrontMatter(markdown)).toBe(shown);
  });
});

describe("links", () => {
  it.each([
    [
      "references/sessions.md",
      "https://git.skills.example/three-lab/threejs-skills/blob/abc/skills/threejs-xr/references/sessions.md",
    ],
    [
      "../shared/features.md",
      "https://git.skills.example/three-lab/threejs-skills/blob/abc/skills/shared/features.md",
    ],
    ["https://immersive-web.example/webxr/", "https://immersive-web.example/webxr/"],
    ["http://plain.example/", "http://plain.example/"],
    ["javascript:alert(1)", null],
    ["JavaScript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["https://reader:secret@mirror.example/", null],
    ["https://reader@mirror.example/", null],
    ["mailto:someone@example.com", null],
    ["", null],
    [undefined, null],
  ])("%j opens %j", (href, address) => {
    expect(skillLink(href, source)).toBe(address);
  });

  it("resolves the maker's own skills against the maker's site", () => {
    expect(skillLink("images/a.png", "/skills/tabletop-ar-placement.md")).toBe(
      "https://quillmoor.example/skills/images/a.png",
    );
  });
});

describe("rendering", () => {
  const markdown = [
    "---",
    "name: threejs-xr",
    "---",
    "",
    "# A heading",
    "",
    "[relative](references/a.md) [script](javascript:alert(1)) [file](file:///etc/passwd) [pw](https://u:p@x.example/)",
    "",
    "![A diagram](images/d.png) ![](images/e.png)",
    "",
    '<img src="x" onerror="alert(1)">',
    "",
    "---",
    "",
    "After the rule.",
  ].join("\n");

  it("shows the text safely", () => {
    const { container } = render(<SkillMarkdown markdown={markdown} source={source} />);
    expect(container.querySelector("h1")).toBeNull();
    expect(container.querySelector("h2")?.textContent).toBe("A heading");
    expect(container.textContent).not.toContain("name: threejs-xr");
    const links = [...container.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]);
    expect(links).toEqual([
      [
        "relative",
        "https://git.skills.example/three-lab/threejs-skills/blob/abc/skills/threejs-xr/references/a.md",
      ],
    ]);
    for (const text of ["script", "file", "pw", "A diagram", "Image in source", "After the rule."])
      expect(container.textContent, text).toContain(text);
    expect(container.querySelector("img")).toBeNull();
    expect(container.querySelector("[onerror]")).toBeNull();
    expect(container.textContent).toContain('<img src="x" onerror="alert(1)">');
    expect(container.querySelector("hr")).not.toBeNull();
  });
});
