// Small USD text layers written for the load tests.

export const layer = (body: string, sublayers: string[] = [], extra = "") =>
  `#usda 1.0\n(\n    metersPerUnit = 1\n${
    sublayers.length ? `    subLayers = [${sublayers.map((s) => `@${s}@`).join(", ")}]\n` : ""
  }${extra})\n\n${body}\n`;

/** A mesh of `triangles` triangles in a fan over triangles + 2 points (every point used). */
export function fanMesh(name: string, triangles: number, extra = "") {
  const points: string[] = [];
  for (let i = 0; i < triangles + 2; i++) {
    const a = (i / (triangles + 2)) * Math.PI * 2;
    points.push(`(${Math.cos(a).toFixed(4)}, ${Math.sin(a).toFixed(4)}, 0)`);
  }
  const indices: number[] = [];
  for (let i = 1; i <= triangles; i++) indices.push(0, i, i + 1);
  return `def Mesh "${name}"
{
    int[] faceVertexCounts = [${new Array(triangles).fill(3).join(", ")}]
    int[] faceVertexIndices = [${indices.join(", ")}]
    point3f[] points = [${points.join(", ")}]
${extra}}
`;
}

export const triangle = (name: string, extra = "") => fanMesh(name, 1, extra);

/** A point instancer placing one prototype of `triangles` triangles `count` times. */
export function instancer(count: number, triangles: number) {
  const positions = Array.from({ length: count }, (_, i) => `(${i}, 0, 0)`);
  return `def PointInstancer "Many"
{
    rel prototypes = [</Many/Protos/Shape>]
    int[] protoIndices = [${new Array(count).fill(0).join(", ")}]
    point3f[] positions = [${positions.join(", ")}]

    def Scope "Protos"
    {
${fanMesh("Shape", triangles)}
    }
}
`;
}

/** A material with a diffuse texture and a mesh bound to it. */
export const texturedQuad = (texture: string) => `def Scope "Looks"
{
    def Material "Wood"
    {
        token outputs:surface.connect = </Looks/Wood/Surface.outputs:surface>

        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor.connect = </Looks/Wood/Albedo.outputs:rgb>
            token outputs:surface
        }

        def Shader "Albedo"
        {
            uniform token info:id = "UsdUVTexture"
            asset inputs:file = @${texture}@
            float3 outputs:rgb
        }
    }
}

def Mesh "Quad"
{
    int[] faceVertexCounts = [4]
    int[] faceVertexIndices = [0, 1, 2, 3]
    point3f[] points = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)]
    texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (
        interpolation = "vertex"
    )
    rel material:binding = </Looks/Wood>
}
`;
