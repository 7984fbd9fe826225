// USD scenes for the USD suites, written as text layers: two coloured boxes far apart, optionally
// one of them moving and a number of meshes whose faces name points they do not have.

const CORNERS = [
  [-0.5, -0.5, -0.5],
  [0.5, -0.5, -0.5],
  [0.5, 0.5, -0.5],
  [-0.5, 0.5, -0.5],
  [-0.5, -0.5, 0.5],
  [0.5, -0.5, 0.5],
  [0.5, 0.5, 0.5],
  [-0.5, 0.5, 0.5],
];
const QUADS = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 1, 2, 6, 5, 0, 4, 7, 3];

export const RED = [230, 38, 38];
export const BLUE = [38, 77, 230];
const unit = (rgb) => rgb.map((channel) => (channel / 255).toFixed(3)).join(", ");
const tuple = (values) => `(${values.join(", ")})`;

function box(name, colour, placement) {
  return `    def Xform "${name}"
    {
${placement}
        uniform token[] xformOpOrder = ["xformOp:translate"]

        def Mesh "Body"
        {
            int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]
            int[] faceVertexIndices = [${QUADS.join(", ")}]
            point3f[] points = [${CORNERS.map(tuple).join(", ")}]
            color3f[] primvars:displayColor = [(${unit(colour)})]
            uniform token subdivisionScheme = "none"
        }
    }
`;
}

function brokenMesh(index) {
  return `    def Mesh "Broken_${String(index).padStart(2, "0")}"
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 9]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
    }
`;
}

/**
 * `/World/Red` at x −2 and `/World/Blue` at x 2, each an Xform holding the Mesh `Body`. `moving`
 * gives the red box translate samples over frames 0–24; `broken` adds that many unreadable meshes.
 */
export function twoBoxes({ moving = false, broken = 0 } = {}) {
  const red = moving
    ? `        double3 xformOp:translate.timeSamples = {
            0: (-2, 0, 0),
            24: (-2, 1, 0),
        }`
    : "        double3 xformOp:translate = (-2, 0, 0)";
  return `#usda 1.0
(
    defaultPrim = "World"
    upAxis = "Y"
    metersPerUnit = 1
    startTimeCode = 0
    endTimeCode = 24
    framesPerSecond = 24
)

def Xform "World"
{
${box("Red", RED, red)}
${box("Blue", BLUE, "        double3 xformOp:translate = (2, 0, 0)")}
${Array.from({ length: broken }, (_, index) => brokenMesh(index + 1)).join("\n")}
}
`;
}
