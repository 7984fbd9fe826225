// Asset thumbnails as data addresses: the page takes images only from https, data and blob
// addresses, and a loopback https listener would need a certificate the window does not trust.

function svgFor(index: number): string {
  const hue = Math.round((index * 137.508) % 360);
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">` +
    `<rect width="256" height="256" fill="hsl(${hue} 35% 22%)"/>` +
    `<rect x="72" y="72" width="112" height="112" rx="8" fill="hsl(${hue} 60% 60%)"/>` +
    `</svg>`
  );
}

/** The image address of the asset at `index`. */
export function thumbnailUrl(index: number): string {
  return `data:image/svg+xml;base64,${Buffer.from(svgFor(index)).toString("base64")}`;
}
