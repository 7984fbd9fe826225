// The preview tools the agent writes into web projects, and the starter files that come with them.
import { access, readFile } from "node:fs/promises";
import { join } from "node:path";
import { writeFileAtomic } from "../lib/files.ts";

const TOOLS_DIR = join(import.meta.dirname, "preview-tools");
export const PREVIEW_TOOLS = ["xr-dev.js", "quillmoor-source.js"] as const;

const NATIVE_TEMPLATE = /^(unity|unreal|visionos)-/;
const GLASSES_TEMPLATES = new Set(["meta-glasses-developer", "glasses-journal-developer"]);

export function isWebTemplate(template: string): boolean {
  return !NATIVE_TEMPLATE.test(template);
}

/** The glasses template's marks: both files present. */
export const GLASSES_FILES = ["lib/toolkit.tsx", "metro.config.js"] as const;

export const STARTER_SCENE = `// The scene: each element below is one object of the preview.
export default function App() {
  return (
    <group name="Stage">
      <ambientLight intensity={0.6} />
      <mesh name="Cube" position={[-0.8, 1.2, -1]}>
        <boxGeometry args={[0.3, 0.3, 0.3]} />
        <meshStandardMaterial color="#f97316" />
      </mesh>
      <mesh name="Ball" position={[0.8, 1.2, -1]}>
        <sphereGeometry args={[0.2, 32, 16]} />
        <meshStandardMaterial color="#22c55e" />
      </mesh>
    </group>
  );
}
`;

const GLASSES_STARTERS: Record<string, string> = {
  "lib/toolkit.tsx": `// Glasses helpers shared by the app's screens.\nexport const glassesName = "Meta glasses";\n`,
  "metro.config.js": `// Bundler settings of the phone app.\nexport default { resolver: { sourceExts: ["js", "jsx", "ts", "tsx"] } };\n`,
};

/** Writes the current preview tools into a project folder, replacing older ones. */
export async function writePreviewTools(projectDir: string): Promise<void> {
  for (const name of PREVIEW_TOOLS) {
    await writeFileAtomic(join(projectDir, name), await readFile(join(TOOLS_DIR, name), "utf8"));
  }
}

/** A new web project's preview files: the tools, the scene, and the glasses files for those templates. */
export async function writeWebStarters(projectDir: string, template: string): Promise<void> {
  await writePreviewTools(projectDir);
  await writeFileAtomic(join(projectDir, "App.jsx"), STARTER_SCENE);
  if (!GLASSES_TEMPLATES.has(template)) return;
  for (const [path, content] of Object.entries(GLASSES_STARTERS)) {
    await writeFileAtomic(join(projectDir, path), content);
  }
}

export async function isGlassesProject(projectDir: string): Promise<boolean> {
  const present = await Promise.all(
    GLASSES_FILES.map((path) =>
      access(join(projectDir, path)).then(
        () => true,
        () => false,
      ),
    ),
  );
  return present.every(Boolean);
}
