# Writes the hive's honeycomb meshes into assets/meshes (hex_prism, comb_wax, comb_honey).
# Run from the repository root: python3 tools/hivemeshes/hive_meshes.py
import math
def face(verts, want):
    a,b,c = verts[0],verts[1],verts[2]
    u=[b[i]-a[i] for i in range(3)]; v=[c[i]-a[i] for i in range(3)]
    n=[u[1]*v[2]-u[2]*v[1], u[2]*v[0]-u[0]*v[2], u[0]*v[1]-u[1]*v[0]]
    if sum(n[i]*want[i] for i in range(3))<0: verts=list(reversed(verts))
    return verts, want
class Obj:
    def __init__(s,comment): s.v=[]; s.n=[]; s.f=[]; s.comment=comment
    def add(s,verts,normal):
        verts,normal=face(verts,normal)
        ln=math.sqrt(sum(x*x for x in normal)); normal=[x/ln for x in normal]
        s.n.append(normal); ni=len(s.n)
        idx=[]
        for p in verts: s.v.append(p); idx.append(len(s.v))
        s.f.append(" ".join("%d//%d"%(i,ni) for i in idx))
    def write(s,path):
        out=["# "+s.comment]
        out+=["v %.4f %.4f %.4f"%tuple(p) for p in s.v]
        out+=["vn %.4f %.4f %.4f"%tuple(n) for n in s.n]
        out+=["f "+f for f in s.f]
        open(path,"w").write("\n".join(out)+"\n")

# A hexagonal prism: corners at radius 0.5, height 1 (y -0.5..0.5).
p=Obj("A hexagonal prism (a honeycomb cell): corners at radius 0.5, height 1, flat sides.")
ring=lambda y:[(0.5*math.cos(math.radians(60*i)),y,0.5*math.sin(math.radians(60*i))) for i in range(6)]
bot,top=ring(-0.5),ring(0.5)
p.add(top,[0,1,0]); p.add(bot,[0,-1,0])
for i in range(6):
    j=(i+1)%6; a=math.radians(60*i+30)
    p.add([bot[i],bot[j],top[j],top[i]],[math.cos(a),0,math.sin(a)])
p.write("assets/meshes/hex_prism.obj")

# A honeycomb wall panel: 12 wide (z -6..6), 16 high (y 0..16), its cells open towards +x;
# panels set end to end along z tile without a seam.
R=4/3.0; rIn=0.8*R; depth=0.6
wax=Obj("A honeycomb wall panel, 12 wide along z and 16 high, cells open towards +x: the wax (rims, cell walls, back).")
honey=Obj("The honey that fills the cells of the honeycomb wall panel (comb_wax's partner).")
H=math.sqrt(3)*R
for k in range(8):
    zc=-6+1.5*R*k
    for row in range(-1,8):
        yc=row*H+(H/2 if k%2 else 0)
        if yc< -0.1 or yc>16.1: continue
        O=[(0,yc+R*math.sin(math.radians(60*i)),zc+R*math.cos(math.radians(60*i))) for i in range(6)]
        I=[(0,yc+rIn*math.sin(math.radians(60*i)),zc+rIn*math.cos(math.radians(60*i))) for i in range(6)]
        Ib=[(-depth,y,z) for (_,y,z) in I]
        for i in range(6):
            j=(i+1)%6
            wax.add([O[i],O[j],I[j],I[i]],[1,0,0])
            mid=math.radians(60*i+30)
            wax.add([I[i],I[j],Ib[j],Ib[i]],[0,-math.sin(mid),-math.cos(mid)])
        honey.add([(-depth+0.05,y,z) for (_,y,z) in I],[1,0,0])
wax.add([(-depth-0.05,-1,-6.7),(-depth-0.05,17,-6.7),(-depth-0.05,17,6.7),(-depth-0.05,-1,6.7)],[-1,0,0])
wax.add([(-depth+0.04,-1,-6.7),(-depth+0.04,17,-6.7),(-depth+0.04,17,6.7),(-depth+0.04,-1,6.7)],[1,0,0])
wax.write("assets/meshes/comb_wax.obj"); honey.write("assets/meshes/comb_honey.obj")
